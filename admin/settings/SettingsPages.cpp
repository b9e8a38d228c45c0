/*
 * Builds the settings dialog's pages: each page class lays out, in its constructor, titled
 * sections of controls named after the setting keys they edit, and CreateUserSettingsPage turns a
 * tree node's page id into a new page of the matching class. Values move between the store and the
 * controls through TpanelUserSettings::AssignToForm and AssignFromForm. Two pages add a step after
 * that base transfer. Page 1 sets the details radio group from the stored target and writes a
 * changed choice back. Page 11 replaces a non-positive SMTP port with the default port after the
 * values are taken.
 */
#include "admin/settings/SettingsPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "admin/forms/FormControls.h"
#include "common/model/UserSettingsStore.h"

namespace vorlin {

namespace {

// The templates' folder and the document root share their browser's title.
constexpr char kDocumentRootTitle[] = "Vyberte kořen dokumentového stromu";
constexpr char kLogFolderTitle[] = "Vyberte složku pro ukládání log souborů";
// The port TfusEmailSending::AssignFromForm stores when the form gives 0 or less.
constexpr int kDefaultSmtpPort = 25;
// Upper bound of every port field; 65535 is the largest TCP port number.
constexpr int64_t kMaxPort = 65535;
// Upper bound of the non-port number fields, the largest signed 32-bit integer.
constexpr int64_t kMaxNumber = 2147483647;

// Null when the element is not a TUserSettings; both overrides then skip their own step and do
// only the base transfer.
TUserSettings* SettingsOf(TPersistent& element) { return dynamic_cast<TUserSettings*>(&element); }

// The cast is unchecked, so form must hold the radio group that TfusTitulky's constructor names
// "GroupPodrobnosti".
TRadioGroup& DetailsGroup(QWidget& form) {
  return *static_cast<TRadioGroup*>(FindFormControl(form, "GroupPodrobnosti"));
}

// The item of the details group that shows a target.
int DetailsItemOf(const std::string& target) { return target == "_blank" || target == "_new" ? 0 : 1; }

}  // namespace

// ---- 1 ------------------------------------------------------------------------

TfusTitulky::TfusTitulky() {
  // Four banner edits share one section; the details radio group is added to the same section as a
  // full-width row.
  QFormLayout* titles = AddSection("Titulek a nadpisy");
  AddEdit(titles, "BANNER_Title", "Titulek stránky ", "Zadejte obsah HTML tagu TITLE");
  AddEdit(titles, "BANNER_Nadpis", "Nadpis (HTML kód) ", "Zadejte HTML kód pro obsah pruhu s nadpisem");
  AddEdit(titles, "BANNER_EshopNadpis", "Nadpis v E-Shopu (HTML kód) ",
          "Zadejte HTML kód pro obsah pruhu s nadpisem u E-Shopu");
  AddEdit(titles, "BANNER_Contact", "Sekce kontakt (HTML kód) ",
          "Zadejte HTML kód pro obsah sekce s údaji o kontaktu");
  // Item order must match DetailsItemOf: item 0 is a new page ("_blank"/"_new"), item 1 the
  // original page ("_self" and anything else).
  auto* details = new TRadioGroup("Zobrazení podrobností", {"na nové stránce", "na původní stránce"}, this);
  // DetailsGroup looks the control up by this name, so the two must stay equal.
  details->setObjectName("GroupPodrobnosti");
  details->setToolTip(HintText("Zde zadejté cílový rámeček odkazu na podrobnosti v seznamu"));
  // Item 0 stays chosen only until AssignToForm sets the item from the stored target.
  details->SetItemIndex(0);
  titles->addRow(details);

  QFormLayout* templates = AddSection("Templáty stránek");
  AddFolderEdit(templates, "path_to_templates", "Cesta k templátům stránek", kDocumentRootTitle,
                HintText("Zde zadejte cestu k templátům HTML stránek aplikace"));
  // The stretch takes the spare height, so the sections stay packed at the top of the page.
  Layout()->addStretch();
}

void TfusTitulky::AssignToForm(TPersistent& element, QWidget& form) {
  // The base transfer fills the key-named controls first; the radio group is then set by hand,
  // because its name is not a setting key.
  TpanelUserSettings::AssignToForm(element, form);
  if (TUserSettings* settings = SettingsOf(element))
    DetailsGroup(form).SetItemIndex(DetailsItemOf(settings->options.detail_target));
}

void TfusTitulky::AssignFromForm(TPersistent& element, QWidget& form) {
  // The base transfer runs before the target step, so the other values are already taken when the
  // target is written.
  TpanelUserSettings::AssignFromForm(element, form);
  TUserSettings* settings = SettingsOf(element);
  // For an element that is not a TUserSettings, only the base transfer happens.
  if (!settings) return;
  // A target the user left on its item keeps its exact value ("_new" is
  // not "_blank" to the browser, an unset target writes no attribute).
  const int item = DetailsGroup(form).ItemIndex();
  // Example: a stored "_new" with item 0 left chosen stays "_new". A stored empty target changed
  // to item 0 becomes "_blank". A stored "_blank" changed to item 1 becomes "_self".
  if (item != DetailsItemOf(settings->options.detail_target))
    settings->options.detail_target = item == 1 ? "_self" : "_blank";
}

// ---- 2 ------------------------------------------------------------------------

TfusSeznamy::TfusSeznamy() {
  QFormLayout* list = AddSection("Zobrazení seznamu");
  // A full-width label heads the two size spins that follow it.
  list->addRow(new QLabel("Velikost obrázku v řádcích seznamu", this));
  // AddSpin limits the value to 0..999 and shows the unit after it; each \r in the hint becomes a
  // line break in the tooltip.
  AddSpin(list, "list_img_width", "šířka", "pixelů",
          "Pokud je obrázek zobrazen na řádcě seznamu, toto udává\rjeho šířku v pixelech. 0 znamená neměnit jeho "
          "rozměr.");
  AddSpin(list, "list_img_height", "výška", "pixelů",
          "Pokud je obrázek zobrazen na řádcě seznamu, toto udává\rjeho výšku v pixelech. 0 znamená neměnit jeho "
          "rozměr.");
  // The same 0..999 range applies to the row count.
  AddSpin(list, "initial_table_rows", "Výchozí délka seznamu", "řádek",
          "Zadejte výchozí počet řádek v zobrazení seznamu (tabulky)");
  AddEdit(list, "table_empty", "Text při prázdném seznamu (HTML kód)",
          "Zadejte HTML kód pro text, který se zobrazí místo prázdého seznamu");
  Layout()->addStretch();
}

// ---- 3 ------------------------------------------------------------------------

TfusNatSettings::TfusNatSettings() {
  // Only the date format and the three separators get controls here.
  QFormLayout* national = AddSection("Národní nastavení");
  AddEdit(national, "date_format", "Formát data ", "Zadejte formát zobrazení data");
  AddEdit(national, "date_separator", "Oddělovač data ", "Zadejte znak nebo ASCII kód znaku\rpro oddělovač data.");
  AddEdit(national, "thousand_separator", "Oddělovač tisíců ",
          "Zadejte znak nebo ASCII kód znaku\rpro oddělovač tisíců.");
  AddEdit(national, "decimal_separator", "Oddělovač des.míst ",
          "Zadejte znak nebo ASCII kód znaku\rpro oddělovač desetinných míst.");
  Layout()->addStretch();
}

// ---- 11 -----------------------------------------------------------------------

TfusEmailSending::TfusEmailSending() {
  QFormLayout* sending = AddSection("Zasílání e-mailu z aplikace");
  AddEdit(sending, "EMAIL_Registrace_To", "E-mail adresa \"komu\"",
          "Zde zadejte e-mailovou adresu, na kterou bude systém\rposílat poštu směrem OD uživatelů systému k VÁM - "
          "\rnapříklad obsah registračního formuláře apod.");
  AddEdit(sending, "EMAIL_Registrace_From", "E-mail adresa \"od\"",
          "Zde zadejte e-mailovou adresu, která se bude objevovat\rjako adresa odesilatele ve zprávách zaslaných "
          "uživatelům systému");
  AddEdit(sending, "EMAIL_Bcc_To", "E-mail adresa pro kopie zpráv",
          "Zde zadejte e-mailovou adresu, na kterou se budou\rodesílat kopie zpráv zaslaných uživatelům systému");
  AddCheck(sending, "EMAIL_Bcc_Enable", "Povolit zasílání kopií zpráv",
           "Toto políčko zaškrtněte, pokud chcete, aby se kopie\rzpráv zaslaných uživatelům systému "
           "skutečně\rodesílaly na výše uvedenou adresu");

  QFormLayout* smtp = AddSection("Poštovní SMTP server");
  AddEdit(smtp, "SMTPServer", "Adresa serveru", "Zde zadejte název serveru odchozí elektronické pošty");
  // AddNumber bounds the port to 0..65535; the field's value is later checked by AssignFromForm.
  AddNumber(smtp, "SMTPPort", "Port serveru", 0, kMaxPort,
            "Zde zadejte port pro službu serveru odchozí elektronické pošty.\rVýchozí hodnota je 25");
  AddEdit(smtp, "SMTPUserName", "Uživatelské jméno pro ověření přístupu");
  // AddEdit returns the line edit, so the password can be masked right here.
  AddEdit(smtp, "SMTPPassword", "Heslo pro ověření přístupu")->setEchoMode(QLineEdit::Password);
  // The items are fixed texts in this order; the item index is their position in the list.
  AddDropDown(smtp, "SMTPAuthType", "Způsob ověření přístupu", {"Žádné", "Výchozí", "SASL "},
              "Pokud SMTP server vyžaduje ověření, zadejte způsob ověření.\rVětšinou bude vyhovovat nastavení "
              "\"výchozí\".\rPokud vám váš poskytovatel připojení sdělí, že poštovní server\rvyžaduje tzv. \"Simple "
              "Authentication and Security Layer\"\rzadejte jako způsob ověření volbu SASL");
  AddDropDown(smtp, "SMTPSecurity", "Šifrování", {"Žádné", "Automatické", "SSL", "TLS"});
  Layout()->addStretch();
}

void TfusEmailSending::AssignFromForm(TPersistent& element, QWidget& form) {
  // The base transfer stores the port first, and the correction runs after it. Example: 0 becomes
  // 25, while 587 is kept.
  TpanelUserSettings::AssignFromForm(element, form);
  if (TUserSettings* settings = SettingsOf(element); settings && settings->mail.SMTPPort <= 0)
    settings->mail.SMTPPort = kDefaultSmtpPort;
}

// ---- 21 -----------------------------------------------------------------------

TfusEmailVzor1::TfusEmailVzor1() {
  // The plain section has no group box, so the subject row sits directly above the memo.
  AddEdit(AddPlainSection(), "EMAIL_NotifyRegistered_Subject", "Předmět");
  // The memo is added to the page's main layout with stretch, so it takes the page's spare height.
  AddMemo("EMAIL_NotifyRegistered_Body", "Text zprávy");
  // Shown whole, in its own lines: the text is a reference to read while writing.
  auto* info = new QLabel(this);
  info->setObjectName("InfoText");
  // Plain text keeps the <#...> placeholders visible as written instead of being read as rich-text
  // tags.
  info->setTextFormat(Qt::PlainText);
  info->setFrameShape(QFrame::StyledPanel);
  info->setMargin(6);
  // Mouse selection lets the placeholder names be copied into the message text.
  info->setTextInteractionFlags(Qt::TextSelectableByMouse);
  info->setText(
      "Zadejte vzor e-mailu, který bude odesílán jako upozornění na registraci \n"
      "v systému Vorlin.\n"
      "V textu zprávy lze použít parametry, které budou nahrazeny takto:\n"
      "<#username> -  uživatelským jménem účtu\n"
      "<#password> - heslem účtu\n"
      "<#accountname> - názvem účtu\n"
      "<#accounte_mail> - e-mailovou adresou účtu\n"
      "<#rolename> - názvem role\n"
      "<#displaylabel> - názvem aplikace  (např. \"Ekonomický systém VELAN\")");
  Layout()->addWidget(info);
}

// ---- 51, 52 -------------------------------------------------------------------

TfusNastenkyAll::TfusNastenkyAll() {
  // The label text becomes the caption shown above the memo.
  AddMemo("BlackBoard_AllUsers",
          "Zadejte HTML kód pro text, který bude zobrazen na přihlašovací stránce aplikace Vorlin");
}

TfusNastenkyReg::TfusNastenkyReg() {
  AddMemo("BlackBoard_RegisteredUsers",
          "Zadejte HTML kód pro text, který bude zobrazen všem přihlášeným uživatelů aplikace Vorlin");
}

// ---- 100 ----------------------------------------------------------------------

TfusWebSrvOptions::TfusWebSrvOptions() {
  QFormLayout* general = AddSection("Web Server - obecné nastavení");
  // The "0" is shown only until AssignToForm puts the stored value in; the hint asks for 0 when
  // HTTPS is not used.
  AddNumber(general, "SSLPort", "Port pro HTTPS protokol", 0, kMaxPort,
            "Pokud aplikaci Vorlin provozujete i pod protokolem HTTPS,\rzadejte zde číslo portu pro protokol "
            "HTTPS.\rTento údaj musí být nastaven pro všechny typy serverů,\rvčetně IIS, Apache a Vorlin Web "
            "Serveru, jinak\rnebude aplikace pod protokolem HTTPS funkční.\rStandardní port pro HTTPS protokol je "
            "443.\rPokud aplikaci neprovozujete pod protokolem HTTPS,\rponechte zde nulu.")
      ->setText("0");
  // The unit "kb" is shown as a label to the right of the field.
  AddNumber(general, "UploadStreamSizeLimit", "Maximální velikost souboru při uploadu", 0, kMaxNumber, "", "kb")
      ->setText("0");
  Layout()->addStretch();
}

// ---- 101 ----------------------------------------------------------------------

TfusVorlinWebSrvOptions::TfusVorlinWebSrvOptions() {
  QFormLayout* server = AddSection("Vorlin Web Server");
  // This browse dialog shares its title with the templates' folder on page 1.
  AddFolderEdit(server, "DOCROOT", "Kořen dokumentového stromu", kDocumentRootTitle,
                HintText("Zadejte složku, která bude kořenem dokumentového stromu serveru.\rDokumenty mimo tento "
                         "strom jsou pro klientské aplikace neviditelné."));
  AddEdit(server, "FILES", "Typy souborů",
          "Zadejte čárkami oddělený seznam přípon souborů,\rkteré má Webový server povoleno obsloužit "
          "přímo.\rSoubory uvedené v tomto seznamu může klient\rstáhnout zapsáním URL v adresové řádce prohlížeče.");
  AddEdit(server, "DEFAULTDOC", "Výchozí dokument serveru");
  AddEdit(server, "IPALLOW", "Seznam povolených IP adres",
          "Zadejte čárkami oddělený seznam IP adres, nebo\rmasek IP adres, ze  kterých je povolen přístup\rk "
          "Vorlin Web Serveru. Pokud je seznam prázdný,\rje chápán jako *.*.*.*. Přístup k serveru je povolen "
          "ze\rvšech IP adres uvedených v údaji \"Seznam povolených IP adres\"\rs výjimkou adres uvedených v "
          "seznamu zakázaných IP adres.\rV maskách IP adres lze použít hvězdičkovou konvenci\r(např. "
          "192.162.*.*)");
  AddEdit(server, "IPDENY", "Seznam zakázaných IP adres",
          "Zadejte čárkami oddělený seznam IP adres, nebo\rmasek IP adres, ze  kterých je přístup k Vorlin Web "
          "Serveru\rzakázán.  Přístup k serveru povolen ze všech IP\radres uvedených v údaji \"Seznam povolených "
          "IP adres\"\rs výjimkou adres uvedených v seznamu zakázaných IP adres.\rV maskách lze použít "
          "hvězdičkovou konvenci (např. 192.162.*.*)");
  // As with the other number fields, the preset "0" stays until the stored value is filled in.
  AddNumber(server, "Port", "Port pro HTTP protokol", 0, kMaxPort, "Zadejte port, na kterém Vorlin Web Server poběží")
      ->setText("0");
  AddNumber(server, "AccountsRefreshInterval", "Interval obnovy seznamu uživatelů", 0, kMaxNumber,
            "Zadejte počet vteřin mezi dvěma obnoveními seznamu\ruživatelských účtů v paměti serveru. 0 znamená "
            "neobnovovat\r(v takovém případě je třeba po přidání uživatelského účtu\rserver restartovat)")
      ->setText("0");
  AddCheck(server, "LogRequests", "Logovat požadavky",
           "Pokud zaškrtnuto, aplikace loguje požadavky na server do LOG souborů");
  // The label is kept in one variable so the hint can quote it through %1, and the two texts
  // cannot drift apart.
  const QString logFolderLabel = "Složka pro log soubory požadavků";
  AddFolderEdit(server, "LogRequestsFolder", logFolderLabel, kLogFolderTitle,
                HintText("Prázdný údaj \"%1\" znamená \rukládat log soubory do složky s aplikací").arg(logFolderLabel));
  AddCheck(server, "force_https", "Vynucovat HTTPS protokol přesměrováním.",
           "Pokud zaškrtnuto, a je zadán port pro HTTPS protokol,\rbudou HTTP požadavky serverem automaticky "
           "přesměrovány \rna tento port přes HTTPS protokol.");

  QFormLayout* ssl = AddSection("SSL");
  // Each certificate edit gets a browse button that opens a file dialog filtered to PEM, CER and
  // KEY files.
  AddCertificateEdit(ssl, "SSLROOTCERT", "Kořenový SSL certifikát");
  AddCertificateEdit(ssl, "SSLCERT", "SSL certifikát serveru");
  AddCertificateEdit(ssl, "SSLKEY", "Privátní klíč SSL certifikátu");
  AddEdit(ssl, "SSLPSWD", "Heslo privátního klíče SSL certifikátu")->setEchoMode(QLineEdit::Password);
  Layout()->addStretch();
}

// The ids are the ones BuildTree gives its page nodes. Any other id gives null, so a node without
// a page shows none.
std::unique_ptr<TpanelUserSettings> CreateUserSettingsPage(int pageId) {
  switch (pageId) {
    case 1: return std::make_unique<TfusTitulky>();
    case 2: return std::make_unique<TfusSeznamy>();
    case 3: return std::make_unique<TfusNatSettings>();
    case 11: return std::make_unique<TfusEmailSending>();
    case 21: return std::make_unique<TfusEmailVzor1>();
    case 51: return std::make_unique<TfusNastenkyAll>();
    case 52: return std::make_unique<TfusNastenkyReg>();
    case 100: return std::make_unique<TfusWebSrvOptions>();
    case 101: return std::make_unique<TfusVorlinWebSrvOptions>();
    default: return nullptr;
  }
}

}  // namespace vorlin
