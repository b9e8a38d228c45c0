// The container of the model files ("lxrdef.idt", the definition; "user.idt",
// the user half) and of the in-memory image of each half of the model.
//
// Layout. A fixed 507-byte header, then the body:
//   offset 0, 4 bytes  signature 0xA3211E11, little-endian (11 1E 21 A3);
//   offset 4, 2 bytes  persistence version, little-endian (written as 18);
//   offset 6, 2 bytes  compression flag: 0xFFFF in files, whose body is one
//                      zlib stream (RFC 1950, best compression); 0 in memory
//                      images and in files whose body is stored as is;
//   offset 8           499 zero bytes.
// The body is a sequence of sections: an element record (one component
// record, written by the element itself) or a list section (a 32-bit
// little-endian count N, then N element records). Which sections a body has,
// and in what order, is the model's business; this module frames them.
//
// A memory image is the header (flag 0) followed by the uncompressed body.
// Files are read into images and images written to files; the model builds
// and parses images only.
//
// Errors raise EModelFileError with the texts below; file system failures
// raise std::runtime_error ("Cannot open file ..." / "Cannot create file ...").
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>

#include "common/model/StreamPersStream.h"

namespace vorlin {

class TInetMgrModel;
class T_V_AbstractDataList;
class T_V_DataElement;
class T_V_Model;

inline constexpr size_t kModelFileHeaderSize = 507;
inline constexpr uint32_t kModelFileSignature = 0xA3211E11u;
// The newest layout this program reads, and the one it writes.
inline constexpr uint16_t kModelFileVersion = 18;
inline constexpr uint16_t kModelFileCompressed = 0xFFFF;
// The largest body a file may inflate to. Real models take a few megabytes;
// the limit keeps a hostile or damaged file (a "zip bomb") from exhausting
// memory.
inline constexpr uint64_t kMaxModelBodySize = uint64_t{256} << 20;

inline constexpr const char* kDefinitionFileName = "lxrdef.idt";
inline constexpr const char* kDefaultUserFileName = "user.idt";
inline constexpr const char* kServerConnectionFileName = "server.ini";

// Messages.
extern const char* const kModelFileInvalidType;    // "Neplatný typ souboru"
extern const char* const kModelFileTooNew;         // "Data byla uložena novější verzí softwaru. Nelze načíst."
extern const char* const kModelFileBadDefinition;  // "Vadný definiční soubor. Nelze načíst."
extern const char* const kModelFileBadUser;        // "Vadný uživatelský soubor. Nelze načíst."
extern const char* const kCannotGetModulePath;     // "cannot get module path"

class EModelFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Which half of the model a file holds; it decides the message of a damaged body.
enum class TModelFileHalf { Definition, User };
// kModelFileBadDefinition or kModelFileBadUser.
const char* ModelFileBodyError(TModelFileHalf half);

// ---- header ------------------------------------------------------------------------

// Writes a header with the signature, version, flag 0 and zeros at the
// stream's position.
void WriteModelImageHeader(TStream& image, uint16_t version = kModelFileVersion);

// Checks the header at the start of image and leaves the position just after
// it; returns the version. Raises kModelFileInvalidType when the image is
// shorter than the header or its signature differs, kModelFileTooNew when the
// version is above kModelFileVersion. The flag and the padding are not
// checked (a file's flag describes the file, not the image).
uint16_t ReadModelImageHeader(TStream& image);

// ---- images --------------------------------------------------------------------------

// A new image: the header (version kModelFileVersion, flag 0), then whatever
// writeBody writes. The image's position is left at its end.
void BuildModelImage(TMemoryStream& image, const std::function<void(TStream& body)>& writeBody);

// Checks the header (messages as ReadModelImageHeader) and calls readBody
// with the image positioned on the body and the image's version. Any error
// that readBody raises (a malformed record, a value a property refuses, a
// list count larger than the body) becomes EModelFileError with the half's
// message; the caller undoes what readBody had done.
void ReadModelImage(TMemoryStream& image, TModelFileHalf half,
                    const std::function<void(TStream& body, uint16_t version)>& readBody);

// ---- files ---------------------------------------------------------------------------

// Reads a model file into image (emptied first; left positioned at 0).
// Returns false, with an empty image, when the file does not exist or is
// empty: such a file reads as an empty half. Otherwise the header is checked
// as by ReadModelImageHeader before anything else is read, then a body whose
// flag is not 0 is inflated (its header is put into the image with flag 0),
// else copied as is. Raises the half's message (ModelFileBodyError) for a
// zlib stream that is damaged, ends early or would inflate beyond
// maxBodySize; bytes after the end of the zlib stream are ignored. The image
// is empty after any error.
bool ReadModelFile(const std::string& fileName, TModelFileHalf half, TMemoryStream& image,
                   uint64_t maxBodySize = kMaxModelBodySize);

// Writes image (header and body) to fileName: the header with flag 0xFFFF,
// then the body as one zlib stream at the best compression level. The file is
// replaced atomically: the bytes go to a new file beside it, which is flushed
// to disk and renamed over fileName, and the folder is flushed; a failure
// leaves the old file as it was and no temporary file behind, and raises
// "Cannot create file \"<name>\". <reason>". An existing file's permissions
// are kept; a new file is readable by its owner only (it may hold accounts).
// Raises std::invalid_argument for an image shorter than the header.
void WriteModelFile(const std::string& fileName, std::span<const uint8_t> image);

// ---- sections ------------------------------------------------------------------------

// An element record: the element writes (reads) its own record and whatever
// records belong to it.
void WriteElementSection(TStream& body, const T_V_DataElement& element);
void ReadElementSection(TStream& body, T_V_Model* model, T_V_DataElement& element);
// A list section: the count, then the records of the list's items. Reading
// adds new items of the list's item class; a malformed section raises and
// leaves the list unchanged.
void WriteListSection(TStream& body, const T_V_AbstractDataList& list);
void ReadListSection(TStream& body, T_V_AbstractDataList& list);

// ---- the application model's halves (ObjModelFilesModel.cpp) -------------------------

// The definition body, in this order: the definition connection manager's
// record; list sections of application types, parameter types, roles,
// evidence items, detail pages, actions, parameters, detail switches.
// SaveDefinition builds a new image (version 18) of that body.
void SaveDefinition(const TInetMgrModel& model, TMemoryStream& image);
// Reads a definition image into model. An empty image clears every
// persisted list. Otherwise the header is checked (lists unchanged on
// failure); the version becomes PersistenceVersion; the persisted lists are
// cleared and the sections read: detail pages and actions only above version
// 4, detail switches only above 17; parameters of a version of 5 or less get
// new identities for repeated ones when the model is in mdmLXR. Any error in
// the body clears every persisted list and raises kModelFileBadDefinition.
// Evidence items of version 4 and below are read in their older layout and
// converted, each with detail SQL getting a "Default detail" page (ObjMod_4.h).
void LoadDefinition(TInetMgrModel& model, TMemoryStream& image);

// The user body: the user connection manager's record; list sections of
// user accounts, role overrides, evidence overrides.
void SaveUser(const TInetMgrModel& model, TMemoryStream& image);
// Reads a user image into model. An empty image clears the user lists
// unless definitionRead. Otherwise the header is checked (lists unchanged on
// failure); the version becomes PersistenceVersion; the user lists are
// cleared unless definitionRead; the connection manager and the accounts
// are read, the overrides only above version 3; below version 8 a later
// override of the same role (evidence item) as an earlier one is deleted.
// Any error in the body clears the user lists and raises kModelFileBadUser.
void LoadUser(TInetMgrModel& model, TMemoryStream& image, bool definitionRead);

// The model's LoadFromFile: in mdmLXR fileName is the definition, the only
// half read; in mdmEndUser the definition is DefinitionFileName(fileName)
// and, when fileName is given, the user half is fileName. A missing file
// reads as an empty half. Both files are read and their headers checked
// before the model changes, so a refused file (kModelFileInvalidType,
// kModelFileTooNew, a damaged zlib stream) leaves the whole model as it was.
// The loading flag is set while the sections are read; then the images are
// emptied, relations rebuilt (LinkAll), AfterLoad runs on every element and
// Modified is cleared. When a body is refused, the relations of what is
// left are rebuilt before the error is raised.
void LoadModelFromFile(TInetMgrModel& model, const std::string& fileName);
// The model's SaveToFile: the definition in mdmLXR, the user half in
// mdmEndUser, written by WriteModelFile; PersistenceVersion becomes 18 and
// Modified is cleared.
void SaveModelToFile(TInetMgrModel& model, const std::string& fileName);

// ---- where the programs find their files ---------------------------------------------

// The folder part of userFile (up to and including its last "/") followed by
// "lxrdef.idt"; for an empty userFile, the application folder followed by
// "/lxrdef.idt" (kCannotGetModulePath when the folder is unknown).
std::string DefinitionFileName(const std::string& userFile);
// The server's user file: "user.idt" in the application folder.
std::string ServerUserFileName();
// The server's connection override: "server.ini" in the application folder
// (read only when it exists).
std::string ServerConnectionFileName();
// The file the administration program opens at start: the one named on its
// command line; else "user.idt" in the application folder when "lxrdef.idt"
// is there; else none (empty).
std::string AdminStartupUserFileName(const std::string& commandLineFile);

}  // namespace vorlin
