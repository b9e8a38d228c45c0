// The application's request contexts: the contexts that know the application
// model, the logged-in account and the evidence item (a list of the model)
// that a data page shows.
//
// TVorlinOptions are the options of the main module's class: the published
// settings of the options file and the loaded application model, which
// every request reads and none changes. The context tree:
//   TVorlinContext                 application cookies, client scripts, data sets
//     TVorlinRegisteredContext     the account of the user cookie
//       TVorlinEvidenceContext     an evidence item the account's role may see,
//                                  and the URL history of the data pages
//     TVorlinErrorContext          the error page
//   TVorlinLoginContext            the application's login page
// A registered or evidence context that finds no account, or an item that is
// missing, hidden or of another role, ends its construction uninitialised
// with NotLoggedIn set; the main module then shows the login page.
//
// URLs that come from the request (locationreferer, the Referer header) are
// later written into links and redirects, so only URLs of this server are
// kept (IsURLOfThisServer).
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/model/ObjModel.h"
#include "plugins/contract/IActionsBase.h"
#include "server/pages/ReqCntx.h"
#include "server/pages/apputl.h"

namespace vorlin {

// ---- options -----------------------------------------------------------------------

class TVorlinOptions : public TWebAppOptions {
 public:
  VORLIN_PUBLISHED_CLASS(TVorlinOptions)
  // Creates the (empty) model in the server's mode (mdmEndUser).
  TVorlinOptions();
  ~TVorlinOptions() override;

  // Published.
  int AccountsRefreshInterval = 0;  // seconds; 0 = never rebuilt
  TStringList BlackBoard_AllUsers;
  TStringList BlackBoard_RegisteredUsers;
  std::string bridge_in_param;
  std::string bridge_url;
  std::string bridge_url_param;
  std::string class_aktivni;
  std::string class_detailhref;
  std::string class_evenrow;
  std::string class_submitbutton;
  std::string class_tablefoot;
  std::string class_tablehead;
  std::string default_jpeg_image;
  std::string detail_link_text;
  std::string detail_target;
  bool EMAIL_Bcc_Enable = false;
  std::string EMAIL_Bcc_To;
  std::string EMAIL_Registrace_From;
  std::string EMAIL_Registrace_To;
  int list_img_height = option_defaults::kListImageSize;
  int list_img_width = option_defaults::kListImageSize;
  std::string pgCHECKOUTFAIL;
  std::string pgCHECKOUTOK;
  std::string pgERROR;
  std::string pgREGISTFAIL;
  std::string pgREGISTOK;
  std::string pgREGISTSecCodeField;
  std::string pgREMINDFAIL;
  std::string pgREMINDOK;
  std::string pgROZCESTNIK;
  std::string pgTABULKA;
  int SMTPAuthType = option_defaults::kSMTPAuthType;
  std::string SMTPPassword;
  int SMTPPort = option_defaults::kSMTPPort;
  std::string SMTPServer;
  std::string SMTPUserName;
  int UploadStreamSizeLimit = 0;  // kilobytes; 0 = no limit
  // Forms that send mail, per client address within rate_limit_window:
  // registrations and form mails; 0 = no limit.
  int register_per_address = 10;
  int form_mail_per_address = 30;

  // Not published: the paths of the main module's actions.
  std::string DoActionPath;
  std::string ShowDetailPath;
  std::string ImgPath;
  std::string ShowListPath;
  std::string ShowImgPath;

  // The application model (owned).
  TInetMgrModel& Model() const { return *model_; }

  // A connection of the user connection manager of the model's global
  // settings, with the connection string of the read-only flag; none when
  // that string is empty.
  TPooledConnection GetConnection(bool readOnly) override;
  // The same with catalog as the default database (none when empty).
  TPooledConnection GetCatalogConnection(bool readOnly, const std::string& catalog) override;

  // The password of the model's account that the identity names, else as
  // the base.
  std::optional<std::string> LoginPassword(std::string_view identity) const override;

  // Loads "user.idt" of applicationFolder (with the definition file next to
  // it) into the model; then, when "server.ini" exists in applicationFolder,
  // its section CONNECTION into the user connection manager, with a relative
  // SQLite file taken from applicationFolder. Errors name the file. A model
  // file that previous (the options in use, when these are built to replace
  // them) was read from must not have gone missing or empty.
  void LoadApplicationModel(const std::string& applicationFolder, const TVorlinOptions* previous = nullptr);

 private:
  std::unique_ptr<TInetMgrModel> model_;
  std::vector<std::string> modelFiles_;  // the model files read, each with content
};

// The cookies of the application pages.
class TVorlinCookies : public TApplicationCookies {
 public:
  VORLIN_PUBLISHED_CLASS(TVorlinCookies)
  std::string PREVURL;     // the previous data page
  std::string ZMQHISTORY;  // the encoded URL history
};

// "<input type="submit" value="caption" name="name" class="...">": the
// caption and name are the program's own texts; the class is
// class_submitbutton.
std::string HtmlSubmit(const TVorlinOptions& options, std::string_view caption, std::string_view name = {});

// ---- contexts -------------------------------------------------------------------------

class TVorlinContext : public tRequestContext {
 public:
  VORLIN_PUBLISHED_CLASS(TVorlinContext)
  // options must be a TVorlinOptions (std::invalid_argument otherwise).
  TVorlinContext(TWebRequest& request, TWebAppOptions& options, TWebResponse& response);

  // Published: the Base64 of the URL of the page that linked here.
  std::string locationreferer;

  TVorlinOptions& VorlinOptions() const { return vorlinOptions_; }
  TVorlinCookies& VorlinCookies() const { return static_cast<TVorlinCookies&>(*Cookies); }

  // The brace GUID scrambled in the user cookie; empty when none.
  std::string GetCGIUserID() override;
  std::unique_ptr<TApplicationCookies> CookiesClass() override;
  // Adds the client scripts GoToUrl and PromptedUrl, which send the current
  // page's URL along as locationreferer.
  void PrepareContext() override;
  // tag_UploadStreamSizeLimit.
  void ProcessTag(TTag tag, std::string_view tagName, const TStringList& tagParams,
                  std::string& replaceText) override;

  // A new data set of sql on the context's connection (ConnectDatabase
  // first): PrepareSQL, prepared by tVorlinPreparedAdodatasetObject,
  // BindParameters with its command, opened (a static data set of a select
  // keeping the window that chooseWindow picks). With pageOf, a static data
  // set of a select the database can count and page itself is read as that
  // count and only the page of pageOf (the parameters bound once for both);
  // any other statement is opened as without it. Errors propagate; nothing
  // is left behind.
  std::unique_ptr<TDataSet> CreateDataSet(const std::string& sql, TCursorLocation location, TCursorType type,
                                          const TRowWindowChoice& chooseWindow = {},
                                          const TPageOfCount& pageOf = {});

  // The page that linked here: locationreferer decoded, enclosing quotes
  // and state fields removed; without locationreferer the Referer header
  // without state fields. Empty when it is not a URL of this server.
  std::string Referer();
  // A path on this server (TLoginContext::IsPathOnThisServer) or an
  // absolute http(s) URL of this server whose path is one.
  bool IsURLOfThisServer(std::string_view url);
  // The request's Host header, or the host and port of the links this
  // server writes (ScriptURL), letters compared without regard to case.
  bool IsAuthorityOfThisServer(std::string_view authority);

 private:
  TVorlinOptions& vorlinOptions_;
};

// Also the request as an action plug-in sees it (IVorlinRegisteredRequestContext).
// The module owns the context and frees it at the end of the request, so its
// references are not counted: a plug-in may use it only during its call.
class TVorlinRegisteredContext : public TVorlinContext, public IVorlinRegisteredRequestContext {
 public:
  VORLIN_PUBLISHED_CLASS(TVorlinRegisteredContext)
  using TVorlinContext::TVorlinContext;

  // Set when the user cookie names no account of the model with a role.
  bool NotLoggedIn = false;
  // The logged-in account (in the options' model); none when not logged in.
  TUserAccount* Account = nullptr;
  // For the action plug-ins: the account's parameters and the options'
  // fields (filled by the do-action page).
  TStringList AccountParameterList;
  TStringList OptionsFieldList;

  TInetMgrModel& Model() const { return VorlinOptions().Model(); }

  // The account of the user cookie, when it has a role; else NotLoggedIn
  // and not initialised.
  void InitContext() override;
  // The connection with the account's CatalogName as default database.
  TADOConnection& ConnectDatabase(bool readOnly) override;
  // tag_account_name, tag_user_role, tag_catalog_type.
  void ProcessTag(TTag tag, std::string_view tagName, const TStringList& tagParams,
                  std::string& replaceText) override;

  // ---- IVorlinRegisteredRequestContext ----
  // Status methods turn every exception into E_UNEXPECTED. The lists are
  // handed out over the context's own lists (valid while it lives): the
  // account list rebuilt from the account (lines "#AccountE_mail=",
  // "#AccountName=", "#Username=", "#Password=", "#CatalogName=",
  // "#detApplicationRoleID=", then "Name=Value" for each parameter value
  // that is not empty), the options list rewritten from the options'
  // published properties, the request fields as they are.
  HRESULT QueryInterface(const IID& iid, void** object) override;
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  HRESULT ircCommandTimeout(int32_t* seconds) override;
  HRESULT ircConnectionString(int16_t readOnly, Variant* text) override;
  HRESULT ircDefaultCatalog(Variant* catalog) override;
  HRESULT ircGetAccountParams(IStrings** params, HRESULT* result) override;
  IStream* ircGetFile(int32_t index) override;
  Variant ircGetFileFieldName(int32_t index) override;
  Variant ircGetFileName(int32_t index) override;
  int32_t ircGetFilesCount() override;
  HRESULT ircGetOptionsFields(IStrings** fields, HRESULT* result) override;
  HRESULT ircGetRequestFields(IStrings** fields, HRESULT* result) override;
  HRESULT ircRemoteAddr(Variant* address) override;
  HRESULT ircSessionID(Variant* session) override;
  HRESULT ircSessionIDHash(int32_t value, int32_t* code) override;

  // The role's visible evidence items as <li> entries linking to
  // actionPath?ID=<item>, ordered by OrderInList; the entry whose effective
  // name equals activeName (case ignored) has class_aktivni. Empty when not
  // initialised or the account has no role; table_empty when the role has
  // no items.
  std::string EvidenceListHTML(std::string_view actionPath, std::string_view activeName);
};

class TVorlinEvidenceContext;
struct TParameter;

// The URL history of the data pages, oldest first: the pages the user came
// through since the last list page, for the "back" and "to list" links.
class TVorlinURLHistoryStack {
 public:
  explicit TVorlinURLHistoryStack(TVorlinEvidenceContext& owner) : owner_(owner) {}

  // The lines of Base64 text. Text that is not Base64, or longer than
  // kMaxCookieText, gives an empty history.
  void LoadFromCookie(std::string_view text);
  // The entries, each followed by CR LF, in Base64.
  std::string CookieText() const;
  // -1 for the do-action path; else the first entry with url's path (case
  // ignored) and, unless that path is the list path, the same ID and EID.
  int IndexOfURL(std::string_view url) const;
  // Keeps the first n entries.
  void Truncate(int n);
  // Brings the history up to the current request: a list page clears it; a
  // reload of PrevURL (same path, ID and EID) on a page that TracksHistory
  // keeps it; a page already in it is dropped with every later entry;
  // otherwise the referer, when there is one, is appended after dropping its
  // earlier entry and every later one.
  void Update();
  // The first entry on the list path; empty when none.
  std::string ListURL() const;
  // The entry offset places before the last (offset <= 0; at least the
  // first); empty for an empty history. A positive offset raises
  // std::invalid_argument "Invalid argument in URLFromStack".
  std::string URLFromStack(int offset) const;

  const std::vector<std::string>& URLs() const { return urls_; }
  std::vector<std::string>& URLs() { return urls_; }

  // A cookie holds at most about 4 KB; more is not a history we wrote.
  static constexpr size_t kMaxCookieText = 8192;

 private:
  TVorlinEvidenceContext& owner_;
  std::vector<std::string> urls_;
};

// The pages of one evidence item: list, detail, do-action and pictures.
class TVorlinEvidenceContext : public TVorlinRegisteredContext {
 public:
  VORLIN_PUBLISHED_CLASS(TVorlinEvidenceContext)
  TVorlinEvidenceContext(TWebRequest& request, TWebAppOptions& options, TWebResponse& response);
  ~TVorlinEvidenceContext() override;

  // Published.
  std::string actionresult;  // Base64 of the last action's result text
  std::string ID;            // InstanceID of the evidence item

  std::unique_ptr<TVorlinURLHistoryStack> History;
  std::string PrevURL;
  TEvidenceItem* EvidenceItem = nullptr;
  TEvidenceItemDetailPage* DetailPage = nullptr;  // set by the detail pages

  // The record keys of the detail, do-action and picture pages; empty here.
  virtual std::string GetPID2() { return {}; }
  virtual std::string GetPID() { return {}; }
  // Whether the page belongs in the URL history.
  virtual bool TracksHistory() { return true; }

  // After the account: the item of ID, when it exists, belongs to the
  // account's role and is visible for the user; then the history from the
  // cookies, brought up to date. Otherwise NotLoggedIn and not initialised.
  void InitContext() override;
  // Drops block comments. The names :SESSID, :EVIDENCEID and :DETAILID (and
  // their ".guid" forms) stay parameters of the command: BindParameters
  // binds the session, the item and the detail page, never the text.
  std::string PrepareSQL(const std::string& sql) override;
  // Binds every parameter of a statement: the record keys PID and PID2
  // (integer or GUID by their text), SESSID, EVIDENCEID and DETAILID (their
  // text with the type left to the database, as a quoted text has it, or
  // null), the item's parameter definitions (filter values, the account's
  // values), uploaded files with their name parts, and request fields typed
  // by their text. Raises "Unexpected. Param %s has not assigned type in the
  // definition list", "Unknown value for param %s" and the upload size
  // message. Values are only ever bound, never written into the text.
  void BindParameters(TADOCommand& command) override;
  // Binds param when it is SESSID, EVIDENCEID or DETAILID, as BindParameters
  // does (the identity's text, its type left to the database, or null);
  // false for any other name.
  bool BindIdentityParameter(TParameter& param);
  // The request field of that name when not empty; else the value of the
  // type's default expression (empty when it has none or it fails).
  std::string FilterValue(const TParamTypeDef& type, std::string_view name);
  // Sets the value from text by the parameter's type. Empty text: false
  // for a Boolean, else no value, typed by suffixType (the ".Type" of the
  // statement's text) when it names one, else keeping the parameter's type.
  // Integers and dates that do not convert raise EConvertError.
  static void SetParamFromText(TParameter& param, std::string_view text,
                               TFieldType suffixType = TFieldType::ftUnknown);
  // tag_actionresult; tag_selectcontrol is answered by the list page.
  void ProcessTag(TTag tag, std::string_view tagName, const TStringList& tagParams,
                  std::string& replaceText) override;

  // ZMQHISTORY and PREVURL as browser-session cookies, when TracksHistory.
  void SaveHistory();

  // The cell of a picture column: an img element showing the field of the
  // record key through the database picture page (ShowImgPath), fitted
  // into maxWidth × maxHeight; for a null field the default picture
  // (ImgPath) at that size. border below 0 and a zero width or height are
  // left out of the element. Values in the URL are URL-encoded, the URL and
  // the alt text HTML-encoded.
  std::string ImageLink(const std::string& key, const std::string& fieldName, int border, const std::string& custom,
                        int maxHeight, int maxWidth, int height, int width, bool fieldIsNull);
  // The cell of a media column: an embed element of the field's bytes sent
  // with mimeType; "<p></p>" for a null field.
  std::string MediaLink(const std::string& key, const std::string& fieldName, const std::string& mimeType,
                        const std::string& custom, int height, int width, bool fieldIsNull);
  // The MIME type of the media file extensions (without dot, any case) that
  // media cells embed; empty and false for any other.
  static bool MimeTypeForExtension(std::string_view extension, std::string& mimeType);
};

// Writes one picture of the database into the response: the column IMGF of
// the record PID, selected by the item's BlobSelectClause (its one "%s" is
// the column), fitted into IMGW × IMGH; with the request field TYPE the
// column's bytes are sent unchanged as that type (see SendBlob). Picture
// requests leave the URL history alone.
//
// IMGF comes from the request but lands in the SQL text, so it must be a
// plain identifier (letters, digits and "_", not starting with a digit),
// optionally with one qualifier ("t.col"); it is put in quoted for the
// connection's database. Any other IMGF runs no SQL: the answer is status
// 400 with an empty body.
class TVorlinDBImageContext : public TVorlinEvidenceContext {
 public:
  VORLIN_PUBLISHED_CLASS(TVorlinDBImageContext)
  using TVorlinEvidenceContext::TVorlinEvidenceContext;
  ~TVorlinDBImageContext() override;

  // Published.
  std::string IMGF;
  int IMGH = 0;  // 0 or less: no limit
  int IMGW = 0;  // 0 or less: no limit
  std::string PID;

  std::string GetPID() override { return PID; }
  bool TracksHistory() override { return false; }
  // After the item: the picture's data set (none without clause or IMGF).
  void InitContext() override;
  // Nothing while not initialised or without data set. A TYPE given for a
  // first column that is not a BLOB raises "Invalid class typecast".
  void WriteImage();

  // A quoted column reference for provider, or empty when column is no
  // plain (optionally qualified) identifier.
  static std::string QuotedColumnName(std::string_view column, TDbProvider provider);

 private:
  std::unique_ptr<TDataSet> pictureDataSet_;
  std::string contentType_;
  bool refusedColumn_ = false;
};

// Writes a picture that needs no database: IMGType 0 the default picture
// (default_jpeg_image), 1 the picture of the security code of this session
// and day; any other value writes nothing. No login is needed.
class TVorlinImageContext : public TVorlinContext {
 public:
  VORLIN_PUBLISHED_CLASS(TVorlinImageContext)
  using TVorlinContext::TVorlinContext;

  // Published.
  int IMGH = 0;
  int IMGW = 0;
  int IMGType = 0;

  // Only while initialised.
  void WriteImage();
  // The security code the picture of IMGType 1 shows: SessionIDHash of
  // today's day number, 999 to 9999.
  std::string SecurityCode() const;
};

// The options' default picture file resolved in the templates folder; empty
// when default_jpeg_image is empty.
std::string DefaultPictureFile(const TVorlinOptions& options);

// The application's login page: adds tag_board.
class TVorlinLoginContext : public TLoginContext {
 public:
  VORLIN_PUBLISHED_CLASS(TVorlinLoginContext)
  using TLoginContext::TLoginContext;

  // tag_board: BlackBoard_AllUsers, trimmed, line breaks as "<br>".
  void ProcessTag(TTag tag, std::string_view tagName, const TStringList& tagParams,
                  std::string& replaceText) override;
};

// The error page of the application, template pgERROR.
class TVorlinErrorContext : public TVorlinContext {
 public:
  VORLIN_PUBLISHED_CLASS(TVorlinErrorContext)
  // error: the failure to show (its message is copied); none for a generic one.
  TVorlinErrorContext(TWebRequest& request, TWebAppOptions& options, TWebResponse& response,
                      const std::exception* error = nullptr);

  // tag_errorstatus: "Chyba č.<status>: <reason>"; tag_errormessage: the
  // message (HTML-encoded), or "Generic system error".
  void ProcessTag(TTag tag, std::string_view tagName, const TStringList& tagParams,
                  std::string& replaceText) override;
  // pgERROR in the templates folder; empty when pgERROR is empty.
  std::string TemplateFile() override;

 private:
  std::optional<std::string> errorMessage_;
};

}  // namespace vorlin
