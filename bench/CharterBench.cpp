// Charter checkouts per second: the plug-in library loaded by class
// identifier as the server loads it, each thread a visitor of its own who
// books a trip (five priced components), enters three participants with
// their transport and checks out; only the checkout is timed. The database
// is the tests' throw-away PostgreSQL server with the charter's schema; the
// confirmation mail is made but not sent (the options name no SMTP server).
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/com/ComActivation.h"
#include "platform/core/DateTime.h"
#include "platform/core/Guid.h"
#include "platform/db/Connection.h"
#include "tests/support/PostgresServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestRequestContext.h"

namespace vorlin {
namespace {

using testing::PostgresServer;
using testing::TempDir;
using testing::TTestRequestContext;

// Class identifier that RunAction hands to CreateComObject. It resolves only after the Agency
// constructor has registered the charter plug-in.
const CLSID kCharterClass = StringToGUID("{E5DC3F1A-C310-4E71-88C8-DC373C388ADB}");

const char* const kAgency = R"(
insert into Adresar (IdAdresar, Nazev) values (1, 'Marina Kaštela');
select setval(pg_get_serial_sequence('adresar', 'idadresar'), 1);
insert into Zajezdy (IdZajezdy, typpocet, CPOL, nazev, podnazev, TerminOd, TerminDo, DnyRezervace, idhotel)
  values (10, 0, 'CHO-2026', 'Plavba Dalmácií', 'Kaštela', '2030-03-05', '2030-03-12', 5, 1);
insert into Ubytovani (IdUbytovani, nazev) values (1, 'Kajuta');
insert into UbytovaniZajezdu (IdZajezdy, Ubytovani) values (10, 1);
insert into SlozkyZajezdu (IdSlozkyZajezdu, NAZEV, Popis, CENA, MINHODNOTA, MAXHODNOTA, Druh, IdZajezdy, KdeZobrazit)
  values (101, '01 Ubytování', 'Kajuta', 33.335, 1, 8, 2, 10, 0), (102, '02 Úklid', 'Úklid', 50, 0, 0, 2, 10, 0),
         (103, '03 Skipper', 'Skipper', 150, 0, 1, 2, 10, 0), (104, '04 Palivo', 'Palivo', 80, 0, 0, 2, 10, 0),
         (105, '05 Taxa', 'Pobytová taxa', 2.5, 0, 0, 2, 10, 0);
insert into Linky (IdLinky, CISLO, POPIS, Smer, Kapacita)
  values (1, 'L-01', 'Praha - Split', 0, 1000000), (2, 'L-02', 'Split - Praha', 1, 1000000);
insert into Firma (Rok, VarSymbolCK, Firma) values (extract(year from localtimestamp)::integer, 3, 'Plachty s.r.o.');
)";

// Fixture built once for the whole run. The order matters: the registry path is set, then the
// plug-in is registered, then a fresh database gets the schema and then the seed rows.
struct Agency {
  TempDir folder;
  std::string connectionString;

  Agency() {
    std::string registry = folder.File("com-registry.ini");
    // Exported before std::system runs, so the registration process inherits the variable. The
    // final 1 overwrites any value already in the environment.
    setenv("VORLIN_COM_REGISTRY", registry.c_str(), 1);
    std::string command = std::string(VORLIN_REGSVR_PATH) + " " + VORLIN_CHARTER_PLUGIN + " >/dev/null 2>&1";
    int status = std::system(command.c_str());
    // std::system returns a wait status. A process killed by a signal fails WIFEXITED, and a
    // nonzero exit code fails the second test. Either way the constructor throws, so TheAgency's
    // static is never built.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("cannot run " + command);
    PostgresServer& server = PostgresServer::Shared();
    connectionString = server.ConnectionString(server.CreateDatabase());
    TADOConnection db(connectionString);
    // The whole schema file is read into memory and sent as a single Execute, before the seed rows
    // that depend on its tables.
    std::ifstream schema(std::string(VORLIN_SOURCE_DIR) + "/plugins/charter/sql/charter.sql");
    std::stringstream text;
    text << schema.rdbuf();
    db.Execute(text.str());
    db.Execute(kAgency);
  }
};

// Function-local static. The 8 benchmark threads can call this at the same moment, and C++
// guarantees the Agency is constructed only once.
Agency& TheAgency() {
  static Agency agency;
  return agency;
}

// Runs one plug-in action in a new request context. The session id is what ties a booking to its
// later checkout. If the call itself fails, that status is returned; otherwise the action's own
// outcome is.
HRESULT RunAction(const std::string& session, const std::vector<std::string>& fields) {
  ComPtr<TTestRequestContext> context(new TTestRequestContext());
  context->connectionString = TheAgency().connectionString;
  context->catalog = "";
  context->sessionId = session;
  // Maps a day number to 7 + day % 9000; for example, day 45123 gives 7 + 123 = 130.
  // BM_CharterCheckout applies the same formula to today's whole day, so the code it sends
  // matches.
  context->sessionCode = [](int32_t day) { return 7 + day % 9000; };
  context->requestFields = fields;
  context->optionsFields.clear();
  ComPtr<IVorlinAction> action = CreateComObject<IVorlinAction>(kCharterClass);
  Variant params(std::vector<Variant>{Variant(""), Variant(""), Variant("")});
  Variant result;
  HRESULT outcome = S_OK;
  HRESULT status = action->Execute(context.Get(), &params, &result, &outcome);
  return Failed(status) ? status : outcome;
}

// One visitor's booking, ready to check out.
void Book(TADOConnection& db, const std::string& session) {
  // Action 0 books the trip. Each mnozstvi field carries the count for the seeded component with
  // that id, and PocetUbyt=3 matches the three participants added below.
  if (Failed(RunAction(session, {"CK_WEB_Action=0", "IdZajezdy=10", "IdUbytovani=1", "mnozstvi101=3",
                                 "mnozstvi102=1", "mnozstvi103=1", "mnozstvi104=2", "mnozstvi105=3",
                                 "PocetUbyt=3"}))) {
    throw std::runtime_error("the booking failed");
  }
  for (int i = 0; i < 3; ++i) {
    db.Execute("with u as (insert into ACT_CHARTER_UCASTNICI (SessionID, IdZajezdy, IdUbytovani, Objednavatel,"
               " Prijmeni, Jmeno, DatNaroz, RodCislo, Email) values ('" + session + "', 10, 1, " +
               std::to_string(i == 0 ? 1 : 0) + ", 'Nováková', 'Jana', '1980-06-11', '806111/1234', 'jana" +
               std::to_string(i) + "@example.com') returning ID) insert into ACT_CHARTER_UCASTNICI_DOPRAVA (ID,"
               " IdLinky) select ID, l from u, (values (1), (2)) v(l)");
  }
}

// Shared by every thread and never reset, so each iteration gets its own session, such as {BE0},
// {BE1} and so on, across both thread counts.
std::atomic<int> nextSession{0};

void BM_CharterCheckout(benchmark::State& state) {
  // Each thread opens its own connection for the booking inserts.
  TADOConnection db(TheAgency().connectionString);
  std::string code = "code=" + std::to_string(7 + static_cast<int32_t>(std::floor(Now())) % 9000);
  for (auto _ : state) {
    // Booking runs with the timer paused, so only the checkout is measured.
    state.PauseTiming();
    std::string session = "{BE" + std::to_string(nextSession++) + "}";
    Book(db, session);
    state.ResumeTiming();
    // Action 1 checks out. SkipWithError ends this thread's loop and marks the run as failed.
    if (Failed(RunAction(session, {"CK_WEB_Action=1", code}))) state.SkipWithError("the checkout failed");
  }
  // Items per second equals checkouts per second.
  state.SetItemsProcessed(state.iterations());
}
// Runs once with 1 thread and once with 8. Wall-clock time is used because the threads spend their
// time waiting on the database.
BENCHMARK(BM_CharterCheckout)->Threads(1)->Threads(8)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorlin
