// The page producers: the tag template engine that every page goes through.
//
// A template is text in which tags stand where data is to appear. A tag
// begins with "<#", continues with its name (up to a blank or ">"), then
// optional blank-separated name=value parameters, and ends at the next ">"
// outside double quotes. Each tag is replaced by the text that the tag event
// returns; an empty replacement removes it. A value written in double quotes
// may hold blanks and ">"; one pair of enclosing quotes is removed before the
// event sees it (StripParamQuotes, on by default). A "<#" whose tag is not
// closed before the end of the template is kept as plain text.
//
// The record-mode producer (TDataSetPageProducer) is bound to a data set: for
// a tag without parameters that names a field of the current record (ASCII
// case ignored), the replacement starts as the field's display text, and the
// event is still called and may keep or overwrite it.
//
// Template files are read at expansion time, as UTF-8 (a byte-order mark
// dropped; text that is not valid UTF-8 is read as code page 1250, as
// TStringList::LoadFromFile does). Parsed files are cached process-wide by
// path, modification time, size and inode, so a page template is parsed once
// and re-read only when it changes. Files changed within the last two seconds
// are not cached, since a second change within the file system's timestamp
// granularity would go unnoticed.
//
// A producer is used by one thread at a time; the cache is shared by all.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/StringList.h"

namespace vorlin {

// Tag kinds. A tag whose name is one of the six upper-case words (compared
// without regard to case) has that kind; any other tag is custom.
enum class TTag { tgCustom, tgLink, tgImage, tgTable, tgImageMap, tgObject, tgEmbed };

TTag TagKindOfName(std::string_view name);

// The tag event: kind, name as written, parameters as name=value lines (look
// them up with Values, which ignores case; a missing one reads as empty) and
// the replacement (empty on entry except in record mode).
using THTMLTagEvent =
    std::function<void(TTag tag, std::string_view tagName, const TStringList& tagParams, std::string& replaceText)>;

// What a record-mode producer and the row-template loop need of a data set.
// The data-access layer's data sets are bound through this interface.
class TProducerDataSet {
 public:
  virtual ~TProducerDataSet() = default;
  virtual bool Active() const = 0;
  virtual void Open() = 0;
  virtual bool Eof() const = 0;
  virtual void Next() = 0;
  // Sets text to the display text of the current record's field of that
  // name (ASCII case ignored) and returns true; false when there is no such
  // field (text untouched).
  virtual bool FieldDisplayText(std::string_view fieldName, std::string& text) const = 0;
};

// One template parsed into literal runs and tags. Immutable once built, so a
// cached instance serves concurrent expansions.
class TParsedTemplate {
 public:
  struct Tag {
    std::string_view name;  // into the template text
    TTag kind = TTag::tgCustom;
    bool hasParams = false;
    TStringList params;
  };
  struct Segment {
    size_t literalBegin = 0;  // literal text before the tag
    size_t literalLength = 0;
    int tag = -1;  // index into tags, or -1 for the trailing literal
  };

  TParsedTemplate(std::string text, bool stripParamQuotes);
  TParsedTemplate(const TParsedTemplate&) = delete;
  TParsedTemplate& operator=(const TParsedTemplate&) = delete;

  const std::string& Text() const { return text_; }
  const std::vector<Segment>& Segments() const { return segments_; }
  const std::vector<Tag>& Tags() const { return tags_; }

 private:
  void Parse(bool stripParamQuotes);
  // Parses the tag starting at "<#" (offset open); returns the offset after
  // its ">" or npos when the tag is not closed.
  size_t ParseTag(size_t open, bool stripParamQuotes, Tag& tag) const;

  std::string text_;
  std::vector<Segment> segments_;
  std::vector<Tag> tags_;
};

// Reads and parses a template file, or returns the cached parse. Throws
// std::runtime_error("Cannot open file \"<path>\"") when the file cannot be
// opened or read.
std::shared_ptr<const TParsedTemplate> LoadTemplateFile(const std::string& path, bool stripParamQuotes);
// The file read as TStringList::LoadFromFile reads it, then written out as
// lines each ended by CR LF (what an expansion of those lines sees), parsed
// with quotes stripped; cached and checked like LoadTemplateFile. Include
// files and row templates are read this way.
std::shared_ptr<const TParsedTemplate> LoadTemplateLinesFile(const std::string& path);
// Drops every cached template (tests; a stop of the server).
void ClearTemplateCache();
// The clock against which the cache decides whether a file has settled: the
// system's real-time clock, unless a test sets another (nullptr restores
// the real one) to see files age without waiting.
using TTemplateCacheClock = std::chrono::system_clock::time_point (*)();
void SetTemplateCacheClock(TTemplateCacheClock clock);

// Anything that produces page content (page producers, the table producer).
class TContentProducer {
 public:
  virtual ~TContentProducer() = default;
  virtual std::string Content() = 0;
};

// The plain-mode producer: every tag goes to the tag event.
class TPageProducer : public TContentProducer {
 public:
  TPageProducer() = default;
  TPageProducer(const TPageProducer&) = delete;
  TPageProducer& operator=(const TPageProducer&) = delete;

  // Template source: a template parsed already when one is set, else a file
  // (read at expansion time) when HTMLFile is not empty, else the lines of
  // HTMLDoc (each followed by CR LF).
  void SetParsedDoc(std::shared_ptr<const TParsedTemplate> parsed) { parsedDoc_ = std::move(parsed); }
  const std::string& HTMLFile() const { return htmlFile_; }
  void SetHTMLFile(std::string path) { htmlFile_ = std::move(path); }
  TStringList& HTMLDoc() { return htmlDoc_; }
  const TStringList& HTMLDoc() const { return htmlDoc_; }

  const THTMLTagEvent& OnHTMLTag() const { return onHTMLTag_; }
  void SetOnHTMLTag(THTMLTagEvent event) { onHTMLTag_ = std::move(event); }

  bool StripParamQuotes() const { return stripParamQuotes_; }
  void SetStripParamQuotes(bool strip) { stripParamQuotes_ = strip; }

  // Expands the template source. Exceptions of the tag event propagate.
  std::string Content() override;
  // Expands the given text instead of the template source.
  std::string ContentFromString(std::string_view text);
  std::string ContentFromTemplate(const TParsedTemplate& parsed);

 protected:
  // Called before an expansion starts (the record-mode producer opens its
  // data set here).
  virtual void BeginContent() {}
  // Fills the replacement of one tag; replaceText is empty on entry.
  virtual void HandleTag(const TParsedTemplate::Tag& tag, std::string& replaceText);

 private:
  std::shared_ptr<const TParsedTemplate> parsedDoc_;
  std::string htmlFile_;
  TStringList htmlDoc_;
  THTMLTagEvent onHTMLTag_;
  bool stripParamQuotes_ = true;
};

// The record-mode producer.
class TDataSetPageProducer : public TPageProducer {
 public:
  // Not owned; nullptr unbinds.
  TProducerDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TProducerDataSet* dataSet) { dataSet_ = dataSet; }

 protected:
  void BeginContent() override;
  void HandleTag(const TParsedTemplate::Tag& tag, std::string& replaceText) override;

 private:
  TProducerDataSet* dataSet_ = nullptr;
};

}  // namespace vorlin
