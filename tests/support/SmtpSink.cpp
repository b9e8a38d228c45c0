/*
 * Runs a Python SMTP server script as a child process and reads back the messages it stores. The
 * constructor picks a port, creates a message folder and, when TLS is on, a test certificate;
 * Start then launches the script with switches built from the options and waits for its ready
 * file. Each received message is a JSON file in that folder; Messages parses them in file-name
 * order, and WaitForMessages polls until enough have arrived.
 */
#include "tests/support/SmtpSink.h"

#include <strings.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "tests/support/ChildProcess.h"
#include "tests/support/Ports.h"

namespace vorlin::testing {

namespace fs = std::filesystem;

namespace {

// The Debian interpreter: that is where python3-aiosmtpd installs, whatever
// python3 comes first on the PATH.
constexpr const char* kPython = "/usr/bin/python3";

// Every key is read with at, so a file missing any field throws instead of yielding a partial
// message; each header is a two-element array, name then value.
SmtpMessage ParseMessage(const std::string& jsonText) {
  nlohmann::json j = nlohmann::json::parse(jsonText);
  SmtpMessage m;
  m.envelopeFrom = j.at("mail_from").get<std::string>();
  m.recipients = j.at("rcpt_tos").get<std::vector<std::string>>();
  m.raw = j.at("raw").get<std::string>();
  for (const auto& h : j.at("headers")) m.headers.emplace_back(h.at(0).get<std::string>(), h.at(1).get<std::string>());
  for (const auto& b : j.at("bodies"))
    m.bodies.push_back({b.at("type").get<std::string>(), b.at("charset").get<std::string>(),
                        b.at("encoding").get<std::string>(), b.at("text").get<std::string>()});
  m.authUser = j.at("auth_user").get<std::string>();
  m.tls = j.at("tls").get<bool>();
  m.parseError = j.at("parse_error").get<std::string>();
  return m;
}

}  // namespace

// Names match regardless of case; when a header repeats, the first one wins, and a missing header
// gives an empty string.
std::string SmtpMessage::Header(const std::string& name) const {
  for (const auto& [n, value] : headers)
    if (::strcasecmp(n.c_str(), name.c_str()) == 0) return value;
  return {};
}

bool SmtpMessage::HasHeader(const std::string& name) const {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return ::strcasecmp(h.first.c_str(), name.c_str()) == 0; });
}

SmtpSink::SmtpSink(SmtpSinkOptions options)
    : options_(std::move(options)), messageFolder_(folder_.File("messages")), port_(FreeLoopbackPort()) {
  fs::create_directories(messageFolder_);
  if (options_.tls != SmtpSinkOptions::Tls::None) certificate_ = MakeTestCertificate(folder_.Path());
  Start();
}

SmtpSink::~SmtpSink() = default;

// The password is passed only together with a user, and the certificate switches only when TLS is
// on; StartTls maps to "starttls" and any other TLS mode to "implicit".
std::vector<std::string> SmtpSink::Command() const {
  std::vector<std::string> argv{kPython, VORLIN_SOURCE_DIR "/tests/support/smtp_sink.py", "--port",
                                std::to_string(port_), "--folder", messageFolder_};
  if (!options_.user.empty()) argv.insert(argv.end(), {"--user", options_.user, "--password", options_.password});
  if (options_.tls != SmtpSinkOptions::Tls::None) {
    argv.insert(argv.end(), {"--tls", options_.tls == SmtpSinkOptions::Tls::StartTls ? "starttls" : "implicit",
                             "--cert", certificate_.certFile, "--key", certificate_.keyFile, "--key-password",
                             certificate_.password});
  }
  if (options_.requireStartTls) argv.emplace_back("--require-starttls");
  if (!options_.refusedSender.empty()) argv.insert(argv.end(), {"--refuse-sender", options_.refusedSender});
  if (options_.stall) argv.emplace_back("--stall");
  return argv;
}

// The ready file is removed first so that one left from an earlier run cannot count; the start
// fails if the script exits or 15 s pass without the file appearing.
void SmtpSink::Start() {
  if (Running()) return;
  std::string ready = messageFolder_ + "/ready";
  fs::remove(ready);
  process_ = std::make_unique<test::TChildProcess>(Command(), std::map<std::string, std::string>{}, folder_.Path());
  bool up = test::WaitUntil([&] { return fs::exists(ready) || !process_->Running(); }, std::chrono::seconds(15));
  if (!up || !fs::exists(ready)) {
    std::string errors = process_->Stderr();
    process_.reset();
    throw std::runtime_error("the SMTP sink did not start (is python3-aiosmtpd installed?): " + errors);
  }
}

// Only drops the child process object; stored messages stay in the folder, and Start can launch
// the sink again on the same port.
void SmtpSink::Stop() { process_.reset(); }

bool SmtpSink::Running() const { return process_ && process_->Running(); }

std::vector<SmtpMessage> SmtpSink::Messages() const {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(messageFolder_))
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  // Only .json files count, which leaves out the ready file; sorting makes the result independent
  // of directory iteration order.
  std::sort(files.begin(), files.end());
  std::vector<SmtpMessage> messages;
  for (const auto& f : files) messages.push_back(ParseMessage(test::ReadFileText(f.string())));
  return messages;
}

// Returns whatever the last poll found, even fewer than n when bound runs out, so callers must
// check the size.
std::vector<SmtpMessage> SmtpSink::WaitForMessages(size_t n, std::chrono::milliseconds bound) const {
  std::vector<SmtpMessage> messages;
  test::WaitUntil(
      [&] {
        messages = Messages();
        return messages.size() >= n;
      },
      bound);
  return messages;
}

}  // namespace vorlin::testing
