// vorlin_demo_connection FOLDER: gives the user half of the demo's model
// (FOLDER/user.idt) the connection of its definition, the demo database, and
// says that this connection knows no catalogs (an SQLite file is one
// database). The administration program then opens the demo ready to work:
// no connection to set up first, and roles can be given to the accounts,
// which name no database.
#include <cstdio>
#include <exception>
#include <string>

#include "common/model/ObjModel.h"
#include "common/model/ObjModelFiles.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vorlin_demo_connection FOLDER\n");
    return 2;
  }
  try {
    const std::string userFile = std::string(argv[1]) + "/user.idt";
    vorlin::TInetMgrModel model;
    model.ModelEditMode = vorlin::tModelEditMode::mdmEndUser;
    vorlin::LoadModelFromFile(model, userFile);
    {
      auto lock = model.GlobalSettings()->WriteLock();
      const vorlin::TConnectionManager& definition = model.DefinitionConnection();
      vorlin::TConnectionManager& user = model.UserConnection();
      user.CommandTimeout = definition.CommandTimeout;
      user.RW_ConnectionString = definition.RW_ConnectionString;
      user.R_ConnectionString = definition.R_ConnectionString;
      user.SupportsCatalogs = false;
    }
    vorlin::SaveModelToFile(model, userFile);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vorlin_demo_connection: %s\n", e.what());
    return 1;
  }
}
