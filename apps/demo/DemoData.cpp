// vorlin_demo_data: writes the demo company's database as one SQL text, the
// schema followed by the sample data, for SQLite and PostgreSQL alike, and
// after the line kPostgresqlOnly the part that PostgreSQL alone runs (the
// SQLite load stops at that line).
//
//   vorlin_demo_data SCHEMA.sql POSTGRESQL.sql -o DEMO.sql
//   vorlin_demo_data --photo WIDTH HEIGHT -o PICTURE.jpg   (for the picture benchmark)
//
// The data is made by a fixed-seed generator, so every build writes the same
// rows: a catalogue of goods in categories, sixty customers in Czech towns,
// about nine hundred orders from 2023 to 2025 with their lines, and the
// invoices of the delivered orders. Customers 1001 and 1002 are the ones the
// demo's customer accounts carry; they get a good share of the orders.
//
// Most goods have a picture (JPEG, GIF or BMP, drawn here; one PNG, which
// the server does not decode, and a few without, both shown as the default
// picture), and the invoices of the two account customers carry their PDF.
// Binary values are written as decode('…', 'hex'), which both databases read.
#include <Magick++.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A small generator of its own: std's distributions differ between
// libraries, and the data must not.
class TSeededRandom {
 public:
  explicit TSeededRandom(uint64_t seed) : state_(seed) {}
  // A number from 0 to bound - 1.
  int Below(int bound) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<int>(state_ % static_cast<uint64_t>(bound));
  }
  bool Percent(int chance) { return Below(100) < chance; }

 private:
  uint64_t state_;
};

// Days since 1970-01-01 and back (proleptic Gregorian calendar).
int DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

std::string IsoDate(int days) {
  days += 719468;
  const int era = (days >= 0 ? days : days - 146096) / 146097;
  const int doe = days - era * 146097;
  const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int mp = (5 * doy + 2) / 153;
  const int d = doy - (153 * mp + 2) / 5 + 1;
  const int m = mp + (mp < 10 ? 3 : -9);
  const int y = yoe + era * 400 + (m <= 2);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
  return text;
}

int YearOf(int days) { return std::stoi(IsoDate(days).substr(0, 4)); }

// An amount in hellers as "123.45".
std::string Money(int64_t hellers) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%02lld", static_cast<long long>(hellers / 100),
                static_cast<long long>(hellers % 100));
  return text;
}

std::string Quoted(const std::string& text) {
  std::string q = "'";
  for (char c : text) {
    if (c == '\'') q += '\'';
    q += c;
  }
  return q + "'";
}

std::string Null() { return "null"; }

std::string Binary(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) hex.append({kDigits[c >> 4], kDigits[c & 15]});
  return "decode('" + hex + "', 'hex')";
}

// ---- pictures and documents ----

// A picture of one of the goods: the category's colour with a lighter disc
// and a darker bar, placed by the variant so that thumbnails differ.
std::string GoodsPicture(int category, int variant, int width, int height, const std::string& format) {
  const double hue = category / 8.0;
  const double r = 0.35 + 0.6 * hue, g = 0.9 - 0.5 * hue, b = 0.4 + 0.3 * ((category * 3) % 8) / 8.0;
  Magick::Image image(Magick::Geometry(width, height), Magick::ColorRGB(r, g, b));
  const double cx = width * (0.3 + 0.1 * (variant % 5)), cy = height * 0.45, radius = height * 0.3;
  image.fillColor(Magick::ColorRGB(std::min(1.0, r + 0.3), std::min(1.0, g + 0.3), std::min(1.0, b + 0.3)));
  image.draw(Magick::DrawableCircle(cx, cy, cx + radius, cy));
  image.fillColor(Magick::ColorRGB(r * 0.4, g * 0.4, b * 0.4));
  image.draw(Magick::DrawableRectangle(width * 0.1, height * 0.8, width * 0.9, height * 0.88));
  image.magick(format);
  Magick::Blob blob;
  image.write(&blob);
  return std::string(static_cast<const char*>(blob.data()), blob.length());
}

// A 1 × 1 PNG picture: a format that is stored but not shown.
std::string PngPicture() {
  static constexpr unsigned char kPng[] = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00,
      0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00,
      0x00, 0x00, 0x0A, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01,
      0x0D, 0x0A, 0x2D, 0xB4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  return std::string(reinterpret_cast<const char*>(kPng), sizeof kPng);
}

// The picture of the goods at index i (none: null). The first one is the
// 400 × 300 JPEG that the tests fit into smaller boxes.
std::string GoodsPictureValue(size_t i, int category) {
  const int variant = static_cast<int>(i);
  if (i == 0) return Binary(GoodsPicture(category, variant, 400, 300, "JPEG"));
  if (i == 1) return Binary(PngPicture());
  switch (i % 8) {
    case 3: return Binary(GoodsPicture(category, variant, 240, 180, "GIF"));
    case 5: return Binary(GoodsPicture(category, variant, 180, 135, "BMP"));
    case 7: return Null();
    default: return Binary(GoodsPicture(category, variant, 320, 240, "JPEG"));
  }
}

// A one-page PDF that shows the invoice's number and amount, with the cross
// reference table a reader expects.
std::string InvoicePdf(const std::string& number, const std::string& amount) {
  const std::string text = "BT /F1 18 Tf 72 760 Td (Faktura " + number + ") Tj 0 -28 Td (Castka " + amount +
                           " Kc) Tj ET";
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// Rows of one table, written by Finish as multi-row inserts of a bounded
// size. The tables are finished in the order of their references, since
// PostgreSQL checks every reference at once.
class TInsertWriter {
 public:
  TInsertWriter(std::ostream& out, std::string head) : out_(out), head_(std::move(head)) {}
  void Row(const std::vector<std::string>& values) {
    std::string row = "(";
    for (size_t i = 0; i < values.size(); ++i) row += (i ? ", " : "") + values[i];
    rows_.push_back(row + ")");
  }
  void Finish() {
    constexpr size_t kRowsPerInsert = 200;
    for (size_t first = 0; first < rows_.size(); first += kRowsPerInsert) {
      const size_t end = std::min(rows_.size(), first + kRowsPerInsert);
      out_ << "insert into " << head_ << " values\n";
      for (size_t i = first; i < end; ++i) out_ << "  " << rows_[i] << (i + 1 < end ? ",\n" : ";\n");
    }
    rows_.clear();
  }

 private:
  std::ostream& out_;
  std::string head_;
  std::vector<std::string> rows_;
};

struct TProduct {
  const char* code;
  const char* name;
  int category;  // 1-based
  int priceCzk;
  const char* description;
};

const char* const kCategories[] = {"Papír a obálky", "Psací potřeby", "Kancelářské potřeby", "Kancelářský nábytek",
                                   "Elektronika", "Úklid a hygiena", "Kuchyňka a občerstvení", "Osvětlení"};

const TProduct kProducts[] = {
    {"PAP-001", "Kancelářský papír A4, 500 listů", 1, 129, "Bílý papír 80 g/m² pro tiskárny a kopírky."},
    {"PAP-002", "Kancelářský papír A3, 500 listů", 1, 259, "Bílý papír 80 g/m² formátu A3."},
    {"PAP-003", "Recyklovaný papír A4, 500 listů", 1, 149, "Šedobílý papír ze stoprocentně recyklovaných vláken."},
    {"PAP-004", "Obálky C5 samolepicí, 50 ks", 1, 89, "Obálky s krycí páskou."},
    {"PAP-005", "Obálky DL s okénkem, 100 ks", 1, 145, "Okénko vlevo, samolepicí."},
    {"PAP-006", "Blok čtverečkovaný A5", 1, 35, "Padesát listů, lepená vazba."},
    {"PIS-001", "Kuličkové pero modré, 10 ks", 2, 79, "Náplň s hrotem 0,7 mm."},
    {"PIS-002", "Gelový roller černý", 2, 45, "Rychleschnoucí inkoust."},
    {"PIS-003", "Zvýrazňovače, sada 4 barev", 2, 99, "Žlutá, zelená, růžová a oranžová."},
    {"PIS-004", "Tužka HB s pryží, 12 ks", 2, 59, "Dřevěná tužka, ořezaná."},
    {"PIS-005", "Popisovač na flipchart, sada", 2, 139, "Čtyři barvy, kulatý hrot."},
    {"KAN-001", "Sešívačka kovová", 3, 219, "Sešije až 30 listů, spony 24/6."},
    {"KAN-002", "Spony 24/6, 1000 ks", 3, 25, "Pozinkované spony do sešívačky."},
    {"KAN-003", "Děrovačka na 25 listů", 3, 189, "S příložníkem formátů."},
    {"KAN-004", "Pořadač pákový A4, 75 mm", 3, 69, "Hřbet s výměnným štítkem."},
    {"KAN-005", "Lepicí páska průhledná, 6 ks", 3, 55, "Šířka 19 mm, návin 33 m."},
    {"KAN-006", "Samolepicí bločky žluté", 3, 29, "Bloček 76 × 76 mm, sto lístků."},
    {"NAB-001", "Kancelářská židle Ergo", 4, 4590, "Synchronní mechanika, bederní opěrka."},
    {"NAB-002", "Psací stůl 160 × 80 cm", 4, 5990, "Buk, kovová podnož."},
    {"NAB-003", "Kontejner se třemi zásuvkami", 4, 3290, "Na kolečkách, uzamykatelný."},
    {"NAB-004", "Skříň na spisy, výška 185 cm", 4, 6490, "Pět polic, dveře se zámkem."},
    {"NAB-005", "Věšák stojanový", 4, 890, "Kovový, osm háčků."},
    {"ELE-001", "Kalkulačka stolní", 5, 349, "Dvanáctimístný displej, solární napájení."},
    {"ELE-002", "Skartovačka na 10 listů", 5, 2490, "Řez na částice 4 × 40 mm."},
    {"ELE-003", "Laminovačka A4", 5, 1290, "Pro fólie 80 až 125 mikronů."},
    {"ELE-004", "Baterie AA alkalické, 8 ks", 5, 149, "Dlouhá výdrž."},
    {"ELE-005", "Prodlužovací kabel, 5 zásuvek", 5, 299, "S vypínačem, délka 3 m."},
    {"UKL-001", "Papírové ručníky skládané, 20 balení", 6, 459, "Dvouvrstvé, bílé."},
    {"UKL-002", "Toaletní papír, 32 rolí", 6, 319, "Třívrstvý."},
    {"UKL-003", "Tekuté mýdlo, 5 l", 6, 189, "S vůní heřmánku."},
    {"UKL-004", "Čisticí prostředek na podlahy, 1 l", 6, 79, "Pro všechny omyvatelné povrchy."},
    {"UKL-005", "Pytle na odpad 120 l, 25 ks", 6, 99, "Zesílené, černé."},
    {"KUC-001", "Zrnková káva, 1 kg", 7, 459, "Směs arabiky a robusty."},
    {"KUC-002", "Čaj černý, 100 sáčků", 7, 129, "Porcovaný."},
    {"KUC-003", "Cukr kostky, 1 kg", 7, 39, "Bílý cukr."},
    {"KUC-004", "Minerální voda, 6 × 1,5 l", 7, 89, "Jemně perlivá."},
    {"KUC-005", "Kelímky papírové, 50 ks", 7, 45, "Objem 200 ml."},
    {"OSV-001", "Stolní lampa LED", 8, 690, "Stmívatelná, ohebné rameno."},
    {"OSV-002", "Žárovka LED E27, 10 W", 8, 79, "Teplá bílá, 806 lm."},
    {"OSV-003", "Zářivková trubice LED 120 cm", 8, 249, "Náhrada klasické zářivky."},
};

struct TTown {
  const char* name;
  const char* postcode;
};

const TTown kTowns[] = {{"Praha", "110 00"},           {"Brno", "602 00"},          {"Ostrava", "702 00"},
                        {"Plzeň", "301 00"},           {"Liberec", "460 01"},       {"Olomouc", "779 00"},
                        {"České Budějovice", "370 01"}, {"Hradec Králové", "500 02"}, {"Ústí nad Labem", "400 01"},
                        {"Pardubice", "530 02"},       {"Zlín", "760 01"},          {"Jihlava", "586 01"},
                        {"Třebíč", "674 01"},          {"Kolín", "280 02"},         {"Písek", "397 01"},
                        {"Tábor", "390 01"},           {"Žďár nad Sázavou", "591 01"}, {"Kroměříž", "767 01"},
                        {"Přerov", "750 02"},          {"Šumperk", "787 01"}};

const char* const kStreets[] = {"Náměstí Míru", "Husova", "Palackého", "Komenského", "Masarykova",
                                "Nádražní",     "Školní", "Zahradní",  "Tyršova",    "Žižkova",
                                "Smetanova",    "Jiráskova", "Lidická", "Krátká",    "Dlouhá"};

const char* const kTrades[] = {"Pekařství",   "Truhlářství",        "Autoservis",   "Účetní kancelář",
                               "Stavebniny",  "Zahradnictví",       "Kadeřnictví",  "Advokátní kancelář",
                               "Cestovní agentura", "Tiskárna",     "Řeznictví",    "Projekční ateliér",
                               "Čistírna",    "Zámečnictví",        "Knihkupectví"};

const char* const kSurnames[] = {"Novák",  "Svoboda", "Dvořák",   "Černý",  "Procházka", "Kučera",   "Veselý",
                                 "Horák",  "Němec",   "Marek",    "Pokorný", "Pospíšil", "Hájek",    "Jelínek",
                                 "Král",   "Růžička", "Beneš",    "Fiala",  "Sedláček",  "Doležal",  "Zeman",
                                 "Kolář",  "Navrátil", "Čermák",  "Vaněk",  "Urban",     "Blažek",   "Kříž",
                                 "Kovář",  "Bartoš"};

const char* const kNotes[] = {"Doručit dopoledne.", "Volat před doručením.", "Zboží nechat na recepci.",
                              "Fakturu poslat e-mailem.", "Prosíme o rychlé vyřízení."};

constexpr int kFirstCustomer = 1001;
constexpr int kCustomerCount = 60;
constexpr int kOrderCount = 900;

// Customer n (0-based) as its row values; the first two are the customers
// of the demo's accounts.
std::vector<std::string> CustomerRow(int n, TSeededRandom& random) {
  std::string name;
  if (n == 0) name = "Papírnictví Nováková s.r.o.";
  else if (n == 1) name = "Truhlářství Svoboda a syn";
  else name = std::string(kTrades[n % std::size(kTrades)]) + " " + kSurnames[(n * 7) % std::size(kSurnames)] +
              (n % 3 == 0 ? " s.r.o." : "");
  const TTown& town = n == 0 ? kTowns[1] : n == 1 ? kTowns[5] : kTowns[random.Below(std::size(kTowns))];
  const std::string street = std::string(kStreets[random.Below(std::size(kStreets))]) + " " +
                             std::to_string(1 + random.Below(180));
  const int id = kFirstCustomer + n;
  char ico[24], phone[48];  // room for any int, so that no build sees truncation
  std::snprintf(ico, sizeof ico, "%08d", 25000000 + id * 731 % 9999991);
  std::snprintf(phone, sizeof phone, "+420 %03d %03d %03d", 600 + random.Below(180), random.Below(1000),
                random.Below(1000));
  return {std::to_string(id), Quoted(name), Quoted(ico), Quoted(street), Quoted(town.name), Quoted(town.postcode),
          Quoted("objednavky" + std::to_string(id) + "@example.cz"), Quoted(phone)};
}

// A customer for the next order: the two account customers often, the rest
// evenly.
int PickCustomer(TSeededRandom& random) {
  const int roll = random.Below(100);
  if (roll < 6) return kFirstCustomer;
  if (roll < 10) return kFirstCustomer + 1;
  return kFirstCustomer + 2 + random.Below(kCustomerCount - 2);
}

// How far an order has got: the last weeks are still open, older ones are
// delivered, a few are cancelled.
const char* OrderState(int day, int lastDay, TSeededRandom& random) {
  if (random.Percent(4)) return "zrusena";
  const int age = lastDay - day;
  if (age < 14) return random.Percent(60) ? "nova" : "prijata";
  if (age < 40) return random.Percent(40) ? "prijata" : "odeslana";
  return "dorucena";
}

void WriteData(std::ostream& out) {
  TSeededRandom random(20240917);
  {
    TInsertWriter rows(out, "stavy_objednavek (kod, nazev, poradi)");
    rows.Row({Quoted("nova"), Quoted("Nová"), "1"});
    rows.Row({Quoted("prijata"), Quoted("Přijatá"), "2"});
    rows.Row({Quoted("odeslana"), Quoted("Odeslaná"), "3"});
    rows.Row({Quoted("dorucena"), Quoted("Doručená"), "4"});
    rows.Row({Quoted("zrusena"), Quoted("Zrušená"), "5"});
    rows.Finish();
  }
  {
    TInsertWriter rows(out, "kategorie (id, nazev)");
    for (size_t i = 0; i < std::size(kCategories); ++i) rows.Row({std::to_string(i + 1), Quoted(kCategories[i])});
    rows.Finish();
  }
  {
    TInsertWriter rows(out, "produkty (id, kod, nazev, kategorie_id, cena, skladem, popis, foto)");
    for (size_t i = 0; i < std::size(kProducts); ++i) {
      const TProduct& p = kProducts[i];
      const int stock = random.Percent(15) ? 0 : 5 + random.Below(300);
      rows.Row({std::to_string(i + 1), Quoted(p.code), Quoted(p.name), std::to_string(p.category),
                Money(p.priceCzk * 100LL), std::to_string(stock), Quoted(p.description),
                GoodsPictureValue(i, p.category)});
    }
    rows.Finish();
  }
  {
    TInsertWriter rows(out, "zakaznici (id, nazev, ico, ulice, mesto, psc, email, telefon)");
    for (int n = 0; n < kCustomerCount; ++n) rows.Row(CustomerRow(n, random));
    rows.Finish();
  }

  const int firstDay = DaysFromCivil(2023, 1, 2);
  const int lastDay = DaysFromCivil(2025, 12, 30);
  TInsertWriter orders(out, "objednavky (id, cislo, zakaznik_id, datum, stav, celkem, poznamka)");
  TInsertWriter lines(out, "polozky_objednavek (id, objednavka_id, produkt_id, mnozstvi, cena_za_kus)");
  TInsertWriter invoices(
      out, "faktury (id, cislo, objednavka_id, zakaznik_id, vystaveno, splatnost, castka, zaplaceno, dokument)");
  int lineId = 0, invoiceId = 0, numberInYear = 0, invoiceNumberInYear = 0, year = 0, invoiceYear = 0;
  for (int id = 1; id <= kOrderCount; ++id) {
    // Spread evenly over the period, a few days' jitter, in date order.
    const int day = firstDay + (lastDay - firstDay) * (id - 1) / (kOrderCount - 1);
    if (YearOf(day) != year) year = YearOf(day), numberInYear = 0;
    const std::string number = "OBJ-" + std::to_string(year) + "-" + std::to_string(10000 + ++numberInYear).substr(1);
    // The account customers also have orders still open.
    const bool recent = lastDay - day < 14;
    const int customer = recent && id % 3 == 0 ? kFirstCustomer + id / 3 % 2 : PickCustomer(random);
    const std::string state = OrderState(day, lastDay, random);

    int64_t total = 0;
    const int lineCount = 1 + random.Below(5);
    for (int l = 0; l < lineCount; ++l) {
      const int product = random.Below(std::size(kProducts));
      const int quantity = 1 + random.Below(kProducts[product].priceCzk > 1000 ? 3 : 20);
      const int64_t price = kProducts[product].priceCzk * 100LL;
      total += price * quantity;
      lines.Row({std::to_string(++lineId), std::to_string(id), std::to_string(product + 1), std::to_string(quantity),
                 Money(price)});
    }
    const std::string note = random.Percent(20) ? Quoted(kNotes[random.Below(std::size(kNotes))]) : Null();
    orders.Row({std::to_string(id), Quoted(number), std::to_string(customer), Quoted(IsoDate(day)), Quoted(state),
                Money(total), note});

    if (state == "odeslana" || state == "dorucena") {
      const int issued = day + 1 + random.Below(3);
      if (YearOf(issued) != invoiceYear) invoiceYear = YearOf(issued), invoiceNumberInYear = 0;
      const bool paid = lastDay - issued > 30 && !random.Percent(3);
      const std::string invoiceNumber =
          "FV" + std::to_string(invoiceYear) + std::to_string(100000 + ++invoiceNumberInYear).substr(1);
      // The account customers' invoices come with their document.
      const std::string document =
          customer < kFirstCustomer + 2 ? Binary(InvoicePdf(invoiceNumber, Money(total))) : Null();
      invoices.Row({std::to_string(++invoiceId), Quoted(invoiceNumber), std::to_string(id), std::to_string(customer),
                    Quoted(IsoDate(issued)), Quoted(IsoDate(issued + 14)), Money(total), paid ? "true" : "false",
                    document});
    }
  }
  orders.Finish();
  lines.Finish();
  invoices.Finish();
}

std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + name);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The line before the PostgreSQL part (LoadSqlite.cmake looks for it).
const char* const kPostgresqlOnly = "-- PostgreSQL only from here on";

void WriteDemo(const std::string& schemaFile, const std::string& postgresqlFile, const std::string& outputFile) {
  std::ostringstream sql;
  sql << ReadFile(schemaFile) << "\nbegin;\n";
  WriteData(sql);
  sql << "commit;\n" << kPostgresqlOnly << "\n" << ReadFile(postgresqlFile);
  const std::string temporary = outputFile + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << sql.str();
    if (!out.flush()) throw std::runtime_error("cannot write " + temporary);
  }
  if (std::rename(temporary.c_str(), outputFile.c_str()) != 0) throw std::runtime_error("cannot write " + outputFile);
}

// A photo-like JPEG (a plasma fractal, which compresses like a photograph)
// of width × height for the picture benchmarks.
void WritePhoto(int width, int height, const std::string& outputFile) {
  Magick::Image image(Magick::Geometry(width, height), Magick::Color("white"));
  image.read("plasma:fractal");
  image.magick("JPEG");
  image.quality(90);
  image.write(outputFile);
}

}  // namespace

int main(int argc, char** argv) {
  const bool photo = argc == 6 && std::string(argv[1]) == "--photo" && std::string(argv[4]) == "-o";
  if (!photo && (argc != 5 || std::string(argv[3]) != "-o")) {
    std::cerr << "usage: vorlin_demo_data SCHEMA.sql POSTGRESQL.sql -o DEMO.sql\n"
                 "       vorlin_demo_data --photo WIDTH HEIGHT -o PICTURE.jpg\n";
    return 2;
  }
  try {
    Magick::InitializeMagick(argv[0]);
    if (photo)
      WritePhoto(std::stoi(argv[2]), std::stoi(argv[3]), argv[5]);
    else
      WriteDemo(argv[1], argv[2], argv[4]);
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "vorlin_demo_data: " << e.what() << '\n';
    return 1;
  }
}
