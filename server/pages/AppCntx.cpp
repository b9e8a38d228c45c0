/*
 * Defines the application's options, cookies and per-request page contexts, and the URL history
 * that evidence pages keep in a cookie. TVorlinOptions owns its model and connection settings,
 * which LoadApplicationModel fills from the application folder. Each context serves one request
 * over those options: InitContext checks the logged-in account, and ProcessTag fills template
 * tags, with each override first asking its base and acting only when the base left the text empty
 * and the context is initialized. Evidence pages rebuild TVorlinURLHistoryStack from the
 * ZMQHISTORY cookie, update it from the current URL and the referer, and write it back in
 * SaveHistory.
 */
#include "server/pages/AppCntx.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "common/html/acgiHtml.h"
#include "common/html/acgiLow.h"
#include "common/html/tagConsts.h"
#include "common/model/ObjModelFiles.h"
#include "common/model/ZMQIni.h"
#include "platform/core/TextUtil.h"
#include "platform/http/HttpMessage.h"

namespace vorlin {

using O = TVorlinOptions;

// The quoted names are the keys under which these options are published. AccountsRefreshInterval
// and UploadStreamSizeLimit default to 0, EMAIL_Bcc_Enable to false, and the per-address limits
// for registration and form mail to 10 and 30.
VORLIN_PUBLISH(TVorlinOptions, TWebAppOptions,
               Published<&O::AccountsRefreshInterval>("AccountsRefreshInterval").Default(0),
               Published<&O::BlackBoard_AllUsers>("BlackBoard_AllUsers"),
               Published<&O::BlackBoard_RegisteredUsers>("BlackBoard_RegisteredUsers"),
               Published<&O::bridge_in_param>("bridge_in_param"),
               Published<&O::bridge_url>("bridge_url"),
               Published<&O::bridge_url_param>("bridge_url_param"),
               Published<&O::class_aktivni>("class_aktivni"),
               Published<&O::class_detailhref>("class_detailhref"),
               Published<&O::class_evenrow>("class_evenrow"),
               Published<&O::class_submitbutton>("class_submitbutton"),
               Published<&O::class_tablefoot>("class_tablefoot"),
               Published<&O::class_tablehead>("class_tablehead"),
               Published<&O::default_jpeg_image>("default_jpeg_image"),
               Published<&O::detail_link_text>("detail_link_text"),
               Published<&O::detail_target>("detail_target"),
               Published<&O::EMAIL_Bcc_Enable>("EMAIL_Bcc_Enable").Default(false),
               Published<&O::EMAIL_Bcc_To>("EMAIL_Bcc_To"),
               Published<&O::EMAIL_Registrace_From>("EMAIL_Registrace_From"),
               Published<&O::EMAIL_Registrace_To>("EMAIL_Registrace_To"),
               Published<&O::list_img_height>("list_img_height").Default(option_defaults::kListImageSize),
               Published<&O::list_img_width>("list_img_width").Default(option_defaults::kListImageSize),
               Published<&O::pgCHECKOUTFAIL>("pgCHECKOUTFAIL"),
               Published<&O::pgCHECKOUTOK>("pgCHECKOUTOK"),
               Published<&O::pgERROR>("pgERROR"),
               Published<&O::pgREGISTFAIL>("pgREGISTFAIL"),
               Published<&O::pgREGISTOK>("pgREGISTOK"),
               Published<&O::pgREGISTSecCodeField>("pgREGISTSecCodeField"),
               Published<&O::pgREMINDFAIL>("pgREMINDFAIL"),
               Published<&O::pgREMINDOK>("pgREMINDOK"),
               Published<&O::pgROZCESTNIK>("pgROZCESTNIK"),
               Published<&O::pgTABULKA>("pgTABULKA"),
               Published<&O::SMTPAuthType>("SMTPAuthType").Default(option_defaults::kSMTPAuthType),
               Published<&O::SMTPPassword>("SMTPPassword"),
               Published<&O::SMTPPort>("SMTPPort").Default(option_defaults::kSMTPPort),
               Published<&O::SMTPServer>("SMTPServer"),
               Published<&O::SMTPUserName>("SMTPUserName"),
               Published<&O::UploadStreamSizeLimit>("UploadStreamSizeLimit").Default(0),
               Published<&O::register_per_address>("register_per_address").Default(10),
               Published<&O::form_mail_per_address>("form_mail_per_address").Default(30))

VORLIN_PUBLISH(TVorlinCookies, TApplicationCookies,
               Published<&TVorlinCookies::PREVURL>("PREVURL"),
               Published<&TVorlinCookies::ZMQHISTORY>("ZMQHISTORY"))

VORLIN_PUBLISH_ABSTRACT(TVorlinContext, tRequestContext,
                        Published<&TVorlinContext::locationreferer>("locationreferer"))
VORLIN_PUBLISH_ABSTRACT(TVorlinRegisteredContext, TVorlinContext)
VORLIN_PUBLISH_ABSTRACT(TVorlinEvidenceContext, TVorlinRegisteredContext,
                        Published<&TVorlinEvidenceContext::actionresult>("actionresult"),
                        Published<&TVorlinEvidenceContext::ID>("ID"))
VORLIN_PUBLISH_ABSTRACT(TVorlinLoginContext, TLoginContext)
VORLIN_PUBLISH_ABSTRACT(TVorlinErrorContext, TVorlinContext)

namespace {

// The section of the server connection file that is read into the user connection.
constexpr const char* kConnectionSection = "CONNECTION";
// The message shown when the error page was given no exception.
constexpr const char* kGenericError = "Generic system error";

// Letters, digits and "@*._-$!'()" stay, a blank becomes "+", any other byte
// "%" and two lower-case hexadecimal digits: the form in which the client
// scripts append the current URL to a link.
std::string ScriptURLEncode(std::string_view text) {
  static constexpr std::string_view kKept = "@*._-$!'()";
  std::string out;
  // Reserves the worst case, where every byte becomes three characters.
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (alnum || kKept.find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      char hex[4];
      // Four bytes hold '%', two hex digits and the terminating zero. Example: "a b/?" becomes
      // "a+b%2f%3f".
      std::snprintf(hex, sizeof hex, "%%%02x", c);
      out += hex;
    }
  }
  return out;
}

// text in the standard Base64 alphabet, whole quads, "=" only as padding.
bool IsBase64Text(std::string_view text) {
  // The length must be a multiple of four, and at most two trailing '=' are set aside before every
  // remaining character is checked against the alphabet. Example: "QQ==" passes, but "Q=Q=" fails
  // because its inner '=' is checked. Empty text passes.
  if (text.size() % 4 != 0) return false;
  size_t end = text.size();
  for (int pad = 0; pad < 2 && end > 0 && text[end - 1] == '='; ++pad) --end;
  for (size_t i = 0; i < end; ++i) {
    const char c = text[i];
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!alnum && c != '+' && c != '/') return false;
  }
  return true;
}

// A URL without the state fields of its query.
std::string StripURLStateFields(std::string_view url) {
  const size_t question = url.find('?');
  // A URL without a query is kept as it is. A query that is empty after stripping leaves no '?'
  // behind.
  if (question == std::string_view::npos) return std::string(url);
  std::string query = tRequestContext::StripStateFields(url.substr(question + 1));
  std::string result(url.substr(0, question));
  if (!query.empty()) result.append("?").append(query);
  return result;
}

// The parts of a history URL that tell pages apart.
struct THistoryURL {
  std::string Path;  // decoded path and document
  std::string ID;
  std::string EID;
};

THistoryURL ParseHistoryURL(std::string_view url) {
  THistoryURL parsed;
  std::string_view rest = url.substr(0, url.find('#'));
  const size_t question = rest.find('?');
  std::string_view path = rest.substr(0, question);
  std::string_view query = question == std::string_view::npos ? std::string_view() : rest.substr(question + 1);
  if (const size_t scheme = path.find("://"); scheme != std::string_view::npos) {
    const size_t slash = path.find('/', scheme + 3);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
  }
  parsed.Path = HTTPDecode(std::string(path));
  size_t pos = 0;
  // An empty query is skipped. A trailing '&' yields one empty item, which matches nothing.
  while (pos <= query.size() && !query.empty()) {
    const size_t amp = query.find('&', pos);
    std::string_view item = query.substr(pos, amp == std::string_view::npos ? std::string_view::npos : amp - pos);
    const size_t eq = item.find('=');
    const std::string name = HTTPDecode(std::string(item.substr(0, eq)));
    const std::string value = eq == std::string_view::npos ? std::string() : HTTPDecode(std::string(item.substr(eq + 1)));
    if (SameText(name, "ID") && parsed.ID.empty()) parsed.ID = value;
    if (SameText(name, "EID") && parsed.EID.empty()) parsed.EID = value;
    if (amp == std::string_view::npos) break;
    pos = amp + 1;
  }
  return parsed;
}

// The path is compared in any letter case, while ID and EID must match exactly.
bool SamePage(const THistoryURL& a, const THistoryURL& b) {
  return SameText(a.Path, b.Path) && a.ID == b.ID && a.EID == b.EID;
}

// The host and port of an absolute http or https URL; none for any other text.
std::optional<std::string_view> URLAuthority(std::string_view url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::nullopt;
  const std::string_view protocol = url.substr(0, scheme);
  if (!SameText(protocol, "http") && !SameText(protocol, "https")) return std::nullopt;
  const size_t end = url.find_first_of("/?#", scheme + 3);
  return url.substr(scheme + 3, end == std::string_view::npos ? std::string_view::npos : end - (scheme + 3));
}

bool HasControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    // Covers the C0 control bytes and DEL; bytes from 0x80 upwards pass.
    return c < 0x20 || c == 0x7F;
  });
}

}  // namespace

// ---- options ---------------------------------------------------------------------------

// Each options object has connection settings of its own, so that options
// built while others serve requests (a refresh) change nothing of theirs.
TVorlinOptions::TVorlinOptions()
    : model_(std::make_unique<TInetMgrModel>(std::make_shared<T_GlobalSettings>())) {
  model_->ModelEditMode = tModelEditMode::mdmEndUser;
}

TVorlinOptions::~TVorlinOptions() = default;

// The empty catalog name is passed on as given.
TPooledConnection TVorlinOptions::GetConnection(bool readOnly) { return GetCatalogConnection(readOnly, {}); }

// The password comes from the model only when the identity decodes to a GUID that names a
// TUserAccount. Every other identity is handed to the base options.
std::optional<std::string> TVorlinOptions::LoginPassword(std::string_view identity) const {
  const std::string accountID = DecodeGUIDText(identity);
  if (!accountID.empty() && IsGUIDString(accountID)) {
    if (const auto* account = model_->UserAccounts().FindByInstanceID(accountID))
      if (const auto* user = dynamic_cast<const TUserAccount*>(account)) return user->Password;
  }
  return TWebAppOptions::LoginPassword(identity);
}

// The read lock pairs with the write lock that LoadApplicationModel holds on the same settings
// while it rewrites the connection strings.
TPooledConnection TVorlinOptions::GetCatalogConnection(bool readOnly, const std::string& catalog) {
  const std::shared_ptr<T_GlobalSettings>& settings = model_->GlobalSettings();
  auto lock = settings->ReadLock();
  return settings->UserConnection().CreateConnection(readOnly, catalog);
}

namespace {

// -1 when the file is not there.
std::intmax_t FileSize(const std::filesystem::path& file) {
  // The error_code overload does not throw, and any failure, not only a missing file, reads as -1.
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  return error ? -1 : static_cast<std::intmax_t>(size);
}

// Which of the model's two files an error of loading them came from: the
// first that does not read on its own, else the half that the message names.
std::string FailedModelFile(const std::filesystem::path& definition, const std::filesystem::path& user,
                            const std::exception& error) {
  // Each file is read on its own, the definition first. The first one that fails is named. If both
  // read on their own, the message text decides which file to blame.
  const std::pair<const std::filesystem::path*, TModelFileHalf> files[] = {{&definition, TModelFileHalf::Definition},
                                                                          {&user, TModelFileHalf::User}};
  for (const auto& [file, half] : files) {
    try {
      TMemoryStream image;
      ReadModelFile(file->string(), half, image);
    } catch (const std::exception&) {
      return file->string();
    }
  }
  return std::string(error.what()) == kModelFileBadDefinition ? definition.string() : user.string();
}

}  // namespace

// modelFiles_ records only files that exist and are not empty, and the next load checks its files
// against that list. Example: the previous options read both files, and the user file is now 0
// bytes, so this throws "<path>: the file is empty". On a first load previous is null, so a
// missing file fails only later, while the model is loaded.
void TVorlinOptions::LoadApplicationModel(const std::string& applicationFolder, const TVorlinOptions* previous) {
  const std::filesystem::path folder(applicationFolder);
  const std::filesystem::path userFile = folder / kDefaultUserFileName;
  const std::filesystem::path definitionFile = folder / kDefinitionFileName;
  // A file that the options in use were read from and that is now missing
  // or empty is being written or was lost: that is no model to switch to.
  for (const std::filesystem::path* file : {&definitionFile, &userFile}) {
    const std::intmax_t size = FileSize(*file);
    if (size > 0) modelFiles_.push_back(file->string());
    const bool readBefore = previous && std::find(previous->modelFiles_.begin(), previous->modelFiles_.end(),
                                                  file->string()) != previous->modelFiles_.end();
    if (readBefore && size <= 0)
      throw std::runtime_error(file->string() + ": " + (size < 0 ? "the file is missing" : "the file is empty"));
  }
  try {
    LoadModelFromFile(*model_, userFile.string());
  } catch (const std::exception& e) {
    // The error names the file that failed, so that the message points at what to repair.
    throw std::runtime_error(FailedModelFile(definitionFile, userFile, e) + ": " + e.what());
  }
  const std::filesystem::path serverIni = folder / kServerConnectionFileName;
  std::error_code error;
  const std::shared_ptr<T_GlobalSettings>& settings = model_->GlobalSettings();
  // The write lock is held through reading the ini file and rewriting both strings, so no
  // connection is created from half-updated settings.
  auto lock = settings->WriteLock();
  TConnectionManager& connection = settings->UserConnection();
  // The connection file is optional. Without it the model's own strings stay, though they are
  // still made absolute below.
  if (std::filesystem::is_regular_file(serverIni, error)) {
    TZMQIniFile ini(serverIni.string());
    try {
      Visited_ReadFromIni(connection, ini, kConnectionSection);
    } catch (const EPropertyValueError& e) {
      // The key is added, so that the message names the setting that failed as well as the file.
      throw std::runtime_error(serverIni.string() + ": " + e.Key() + ": " + e.what());
    }
  }
  // The plug-ins get these strings as they stand: a relative SQLite file
  // is made absolute here, against the application folder.
  connection.RW_ConnectionString = WithSqlitePathUnder(connection.RW_ConnectionString, folder.string());
  connection.R_ConnectionString = WithSqlitePathUnder(connection.R_ConnectionString, folder.string());
}

// The caption is inserted as given, so callers must pass text that is already fit for an attribute
// value.
std::string HtmlSubmit(const TVorlinOptions& options, std::string_view caption, std::string_view name) {
  std::string html = "<input type=\"submit\" value=\"";
  html.append(caption).append("\"");
  html.append(HtmlAttribute("name", name, true));
  html.append(HtmlAttribute("class", options.class_submitbutton, true));
  html.append(">");
  return html;
}

// ---- TVorlinContext ------------------------------------------------------------------------

namespace {

// Fails with invalid_argument for options of any other type.
TVorlinOptions& RequireVorlinOptions(TWebAppOptions& options) {
  auto* vorlinOptions = dynamic_cast<TVorlinOptions*>(&options);
  if (!vorlinOptions) throw std::invalid_argument("The application pages need TVorlinOptions");
  return *vorlinOptions;
}

}  // namespace

// RequireVorlinOptions runs while the base is built, so by the time static_cast runs the options
// are known to be TVorlinOptions.
TVorlinContext::TVorlinContext(TWebRequest& request, TWebAppOptions& options, TWebResponse& response)
    : tRequestContext(request, RequireVorlinOptions(options), response),
      vorlinOptions_(static_cast<TVorlinOptions&>(options)) {}

std::string TVorlinContext::GetCGIUserID() { return DecodeGUIDText(Cookies->ZMQCGIUSERID); }

std::unique_ptr<TApplicationCookies> TVorlinContext::CookiesClass() { return std::make_unique<TVorlinCookies>(); }

void TVorlinContext::PrepareContext() {
  tRequestContext::PrepareContext();
  // The current URL is Base64-encoded, then script-encoded, so the '+', '/' and '=' of Base64
  // become %2b, %2f and %3d. The scripts below append this to every link they follow, and Referer
  // decodes it.
  const std::string refererLine = " var s='&locationreferer=" + ScriptURLEncode(Base64Encode(CurrentURL())) + "';";
  TStringList& lines = ScriptLines();
  for (const std::string& line : {std::string(), std::string("function GoToUrl(_href){"), refererLine,
                                  std::string(" window.location=_href+s;"), std::string(" return false}"),
                                  std::string(), std::string("function PromptedUrl(_href,_prompt,_element){"),
                                  refererLine, std::string("  var r = confirm (_prompt);"),
                                  std::string("  if (r !== false) "), std::string("    {window.location=_href+s} "),
                                  std::string(" else  "), std::string("   if (_element)  "),
                                  std::string("      {_element.checked=!(_element.checked)};"), std::string(" }")})
    lines.Add(line);
}

void TVorlinContext::ProcessTag(TTag tag, std::string_view tagName, const TStringList& tagParams,
                                std::string& replaceText) {
  tRequestContext::ProcessTag(tag, tagName, tagParams, replaceText);
  if (!replaceText.empty() || !Initialized) return;
  // The page gets the upload limit as a number, which is 0 when the option is not set.
  if (SameText(tagName, kTagUploadStreamSizeLimit)) replaceText = std::to_string(VorlinOptions().UploadStreamSizeLimit);
}

std::unique_ptr<TDataSet> TVorlinContext::CreateDataSet(const std::string& sql, TCursorLocation location,
                                                        TCursorType type, const TRowWindowChoice& chooseWindow,
                                                        const TPageOfCount& pageOf) {
  // ConnectDatabase must have run earlier in the request.
  TADOConnection* connection = Connection();
  if (!connection) throw std::logic_error("CreateDataSet needs the connection of ConnectDatabase");
  tVorlinPreparedAdodatasetObject prepared(*connection, PrepareSQL(sql), EffectiveCursorType(location, type));
  BindParameters(prepared.Command());
  // A page window is tried first. When OpenWindow returns nothing, the whole query opens with
  // chooseWindow.
  if (pageOf)
    if (std::unique_ptr<TDataSet> page = prepared.OpenWindow(pageOf)) return page;
  return prepared.Open(chooseWindow);
}

std::string TVorlinContext::Referer() {
  // The locationreferer field set by the page scripts takes precedence over the HTTP Referer
  // header. Either one loses its state fields, and a URL from elsewhere becomes an empty string.
  std::string referer = locationreferer.empty() ? StripURLStateFields(Request.Referer())
                                                : StripURLStateFields(TrimQuotes(Base64Decode(locationreferer)));
  return IsURLOfThisServer(referer) ? referer : std::string();
}

bool TVorlinContext::IsURLOfThisServer(std::string_view url) {
  if (url.empty() || HasControlCharacter(url)) return false;
  std::string_view rest = url;
  if (url.front() != '/') {
    const std::optional<std::string_view> authority = URLAuthority(url);
    if (!authority || !IsAuthorityOfThisServer(*authority)) return false;
    // rest starts right after the authority, at the path, query or fragment.
    rest = url.substr(url.find("://") + 3 + authority->size());
  }
  std::string_view path = rest.substr(0, rest.find_first_of("?#"));
  return path.empty() || TLoginContext::IsPathOnThisServer(path);
}

bool TVorlinContext::IsAuthorityOfThisServer(std::string_view authority) {
  if (authority.empty()) return false;
  // The Host header is compared with its port exactly as the client sent it, in any letter case.
  if (SameText(authority, Request.Host())) return true;
  // The links this server writes: the Host header with the port of the
  // options, or the fixed base URL.
  for (const char* protocol : {"http", "https"}) {
    const std::string base = ScriptURL(protocol, true);
    const std::optional<std::string_view> own = URLAuthority(base);
    if (own && SameText(*own, authority)) return true;
  }
  return false;
}

// ---- TVorlinRegisteredContext ------------------------------------------------------------------

void TVorlinRegisteredContext::InitContext() {
  // The account must be found by the cookie's ID and must have a role. Otherwise the request
  // counts as not logged in, and because Initialized is false the ProcessTag overrides fill
  // nothing.
  TVorlinContext::InitContext();
  const std::string userID = GetCGIUserID();
  auto* account =
      userID.empty() ? nullptr : static_cast<TUserAccount*>(Model().UserAccounts().FindByInstanceID(userID));
  if (account && account->Role()) {
    Account = account;
    return;
  }
  NotLoggedIn = true;
  Initialized = false;
}

TADOConnection& TVorlinRegisteredContext::ConnectDatabase(bool readOnly) {
  // Without an account, the empty catalog name is used.
  return ConnectCatalog(readOnly, Account ? Account->CatalogName : std::string());
}

void TVorlinRegisteredContext::ProcessTag(TTag tag, std::string_view tagName, const TStringList& tagParams,
                                          std::string& replaceText) {
  TVorlinContext::ProcessTag(tag, tagName, tagParams, replaceText);
  if (!replaceText.empty() || !Initialized || !Account) return;
  TApplicationRole* role = Account->Role();
  if (SameText(tagName, kTagAccountName)) {
    replaceText = ZMQHTMLEncode(Account->AccountName);
  } else if (SameText(tagName, kTagUserRole)) {
    // An account whose role has disappeared leaves these tags empty.
    if (role) replaceText = ZMQHTMLEncode(role->ShownName());
  } else if (SameText(tagName, kTagCatalogType)) {
    if (role && role->ApplicationType()) replaceText = ZMQHTMLEncode(role->ApplicationType()->DisplayLabel);
  }
}

std::string TVorlinRegisteredContext::EvidenceListHTML(std::string_view actionPath, std::string_view activeName) {
  // table_empty is returned only when the role has no items at all. When every item is hidden, the
  // result is an empty string.
  if (!Initialized || !Account || !Account->Role()) return {};
  TEvidenceItemsList& items = Account->Role()->EvidenceItems();
  if (items.Count() == 0) return Options.table_empty;

  std::vector<const TEvidenceItem*> visible;
  for (int i = 0; i < items.Count(); ++i)
    if (items.Items(i).IsShown()) visible.push_back(&items.Items(i));
  // The stable sort keeps the role's own order among items that have the same OrderInList.
  std::stable_sort(visible.begin(), visible.end(),
                   [](const TEvidenceItem* a, const TEvidenceItem* b) { return a->OrderInList < b->OrderInList; });

  const std::string activeClass = HtmlAttribute("class", VorlinOptions().class_aktivni, true);
  std::string html;
  for (const TEvidenceItem* item : visible) {
    const std::string name = item->ShownName();
    // The link carries the item's own protocol, the action path and the item's ID, and is
    // HTML-encoded.
    const std::string url = ScriptURL(item->ProtocolText(), false) + std::string(actionPath) + "?ID=" + item->InstanceID();
    const std::string link = HtmlAnchor(ZMQHTMLEncode(url), ZMQHTMLEncode(name), {}, {});
    // The active item is found by its shown name, in any letter case. Each item ends with a CR.
    html += SameText(name, activeName) ? "<li" + activeClass + ">" + link + "</li>" : "<li>" + link + "</li>";
    html += '\r';
  }
  return html;
}

// ---- URL history ----------------------------------------------------------------------------------

void TVorlinURLHistoryStack::LoadFromCookie(std::string_view text) {
  urls_.clear();
  // Cookie text that is too long or is not Base64 gives an empty history. Each decoded line is
  // kept only if it is a URL of this server.
  if (text.size() > kMaxCookieText || !IsBase64Text(text)) return;
  TStringList lines;
  lines.SetText(Base64Decode(text));
  for (const std::string& line : lines)
    if (owner_.IsURLOfThisServer(line)) urls_.push_back(line);
}

std::string TVorlinURLHistoryStack::CookieText() const {
  std::string text;
  // Every URL ends with CRLF, the last one included, and SetText in LoadFromCookie splits the text
  // back along those breaks.
  for (const std::string& url : urls_) text.append(url).append("\r\n");
  return Base64Encode(text);
}

// The action path never matches, so action URLs are never found in the history. A list page
// matches any entry with the same path. Other pages need the same path, ID and EID.
int TVorlinURLHistoryStack::IndexOfURL(std::string_view url) const {
  const THistoryURL wanted = ParseHistoryURL(url);
  const TVorlinOptions& options = owner_.VorlinOptions();
  if (SameText(wanted.Path, options.DoActionPath)) return -1;
  const bool listPage = SameText(wanted.Path, options.ShowListPath);
  for (size_t i = 0; i < urls_.size(); ++i) {
    const THistoryURL entry = ParseHistoryURL(urls_[i]);
    if (listPage ? SameText(entry.Path, wanted.Path) : SamePage(entry, wanted)) return static_cast<int>(i);
  }
  return -1;
}

void TVorlinURLHistoryStack::Truncate(int n) {
  // A negative count clears the history.
  if (n < 0) n = 0;
  if (static_cast<size_t>(n) < urls_.size()) urls_.resize(static_cast<size_t>(n));
}

// Example: with the history [A, B], a visit to C with referer B finds no C; B is found at index 1,
// so the history is truncated to [A] and B is pushed again, giving [A, B]. A later visit to A
// finds it at 0 and clears the history.
void TVorlinURLHistoryStack::Update() {
  // A list page starts a new history.
  if (SameText(owner_.RequestPathInfo(), owner_.VorlinOptions().ShowListPath)) {
    urls_.clear();
    return;
  }
  const std::string current = owner_.CurrentURL();
  // A reload changes nothing.
  if (owner_.TracksHistory() && SamePage(ParseHistoryURL(current), ParseHistoryURL(owner_.PrevURL))) return;
  // Going back to a page of the history drops it and what came after it.
  if (const int i = IndexOfURL(current); i >= 0) {
    Truncate(i);
    return;
  }
  const std::string referer = Trim(owner_.Referer());
  if (referer.empty()) return;
  // A referer already in the history is cut out with everything after it, so that no URL appears
  // twice.
  if (const int j = IndexOfURL(referer); j >= 0) Truncate(j);
  urls_.push_back(referer);
}

// Returns the oldest list-page entry, or an empty string when there is none.
std::string TVorlinURLHistoryStack::ListURL() const {
  const std::string& listPath = owner_.VorlinOptions().ShowListPath;
  for (const std::string& url : urls_)
    if (SameText(ParseHistoryURL(url).Path, listPath)) return url;
  return {};
}

std::string TVorlinURLHistoryStack::URLFromStack(int offset) const {
  if (offset > 0) throw std::invalid_argument("Invalid argument in URLFromStack");
  if (urls_.empty()) return {};
  // Offset 0 gives the newest entry and -1 the one before it; offsets past the oldest stop there.
  // Example: with 3 entries, offset -5 gives index max(0, -3) = 0.
  const int index = std::max(0, static_cast<int>(urls_.size()) - 1 + offset);
  return urls_[static_cast<size_t>(index)];
}

// ---- TVorlinEvidenceContext --------------------------------------------------------------------

TVorlinEvidenceContext::TVorlinEvidenceContext(TWebRequest& request, TWebAppOptions& options, TWebResponse& response)
    : TVorlinRegisteredContext(request, options, response) {}

TVorlinEvidenceContext::~TVorlinEvidenceContext() = default;

void TVorlinEvidenceContext::InitContext() {
  TVorlinRegisteredContext::InitContext();
  if (!Initialized) return;
  // ID must name an evidence item that belongs to the account's role and is shown. Anything else
  // counts as not logged in.
  auto* item = ID.empty() ? nullptr : static_cast<TEvidenceItem*>(Model().EvidenceItems().FindByInstanceID(ID));
  if (item && item->Role() == Account->Role() && item->IsShown()) {
    EvidenceItem = item;
    // PrevURL is read before Update, because Update compares against it to recognise a reload.
    PrevURL = VorlinCookies().PREVURL;
    History = std::make_unique<TVorlinURLHistoryStack>(*this);
    History->LoadFromCookie(VorlinCookies().ZMQHISTORY);
    History->Update();
    return;
  }
  NotLoggedIn = true;
  Initialized = false;
}

// Block comments are removed from the SQL before it is prepared.
std::string TVorlinEvidenceContext::PrepareSQL(const std::string& sql) { return RemoveBlockComments(sql); }

void TVorlinEvidenceContext::ProcessTag(TTag tag, std::string_view tagName, const TStringList& tagParams,
                                        std::string& replaceText) {
  TVorlinRegisteredContext::ProcessTag(tag, tagName, tagParams, replaceText);
  if (!replaceText.empty() || !Initialized) return;
  // The result travels in the request, so anyone can write it into a link.
  if (SameText(tagName, kTagActionResult)) replaceText = ZMQHTMLEncode(Base64Decode(actionresult));
  // tag_selectcontrol needs the list page's filter controls; the list page
  // context answers it.
}

void TVorlinEvidenceContext::SaveHistory() {
  // Nothing is written unless InitContext succeeded and history is tracked.
  if (!TracksHistory() || !History) return;
  SetResponseCookie("ZMQHISTORY", History->CookieText(), false, {}, "/", kDateNotSet);
  SetResponseCookie("PREVURL", CurrentURL(), false, {}, "/", kDateNotSet);
}

// ---- login and error pages ---------------------------------------------------------------------

void TVorlinLoginContext::ProcessTag(TTag tag, std::string_view tagName, const TStringList& tagParams,
                                     std::string& replaceText) {
  TLoginContext::ProcessTag(tag, tagName, tagParams, replaceText);
  if (!replaceText.empty() || !Initialized) return;
  if (!SameText(tagName, kTagBoard)) return;
  // The board text is trimmed and each CRLF becomes "<br>". Options of any other type leave the
  // tag empty.
  if (const auto* options = dynamic_cast<const TVorlinOptions*>(&Options))
    replaceText = StringReplace(Trim(options->BlackBoard_AllUsers.Text()), "\r\n", "<br>", rfReplaceAll);
}

TVorlinErrorContext::TVorlinErrorContext(TWebRequest& request, TWebAppOptions& options, TWebResponse& response,
                                         const std::exception* error)
    : TVorlinContext(request, options, response) {
  // The message is copied because the exception need not outlive the constructor call.
  if (error) errorMessage_ = error->what();
}

void TVorlinErrorContext::ProcessTag(TTag tag, std::string_view tagName, const TStringList& tagParams,
                                     std::string& replaceText) {
  TVorlinContext::ProcessTag(tag, tagName, tagParams, replaceText);
  if (!replaceText.empty() || !Initialized) return;
  if (SameText(tagName, kTagErrorStatus)) {
    const int status = Response.StatusCode();
    // Example: status 404 gives "Chyba č.404: " followed by its reason phrase.
    replaceText = "Chyba č." + std::to_string(status) + ": " + ReasonPhrase(status);
  } else if (SameText(tagName, kTagErrorMessage)) {
    // Messages may quote request values.
    replaceText = errorMessage_ ? ZMQHTMLEncode(*errorMessage_) : std::string(kGenericError);
  }
}

std::string TVorlinErrorContext::TemplateFile() {
  // Without an error template the producer's own one serves; a folder
  // cannot be rendered, and this is the page that shows failures.
  if (VorlinOptions().pgERROR.empty()) return {};
  // The template name is resolved against the options' path_to_templates.
  return ResolveTemplatePath(VorlinOptions().pgERROR, Options.path_to_templates);
}

}  // namespace vorlin
