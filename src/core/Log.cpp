/*
 * Hands log lines from one hub to its sinks, and writes one of them as RTF. The hub's level is the
 * highest of its sinks' levels; Error, Warning and Info return before formatting when that level
 * is below 0, 1 or 2, and Print gives the line to each sink whose own level is at least the
 * severity. RtfConsole keeps its file a whole RTF document: each line is written over the closing
 * brace, which follows it again.
 */
#include "core/Log.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/Stream.h"

Console::Console() : name_("zvEngine default console") {}

Console::~Console() = default;

void Console::SetLevel(int level) {
    level_ = level;
    if (owner_) owner_->RecomputeLevel();
}

ConsoleHub::~ConsoleHub() {
    // Sinks taken out with RemoveSink are not deleted here; the caller has them back.
    for (Console* sink : sinks_) delete sink;
}

void ConsoleHub::RecomputeLevel() {
    // Starting from 0, negative sink levels never lower the hub below 0. Example: sinks at 1 and 3
    // give 3.
    level_ = 0;
    for (Console* sink : sinks_) level_ = std::max(level_, sink->GetLevel());
}

void ConsoleHub::AddSink(Console* sink) {
    sinks_.push_back(sink);
    // The owner is set before SetLevel so that the new sink's SetLevel recomputes the hub, and the
    // sink takes the hub's current level.
    sink->owner_ = this;
    sink->SetLevel(level_);
}

bool ConsoleHub::RemoveSink(Console* sink) {
    auto it = std::find(sinks_.begin(), sinks_.end(), sink);
    if (it == sinks_.end()) return false;
    sinks_.erase(it);
    sink->owner_ = nullptr;
    return true;
}

void ConsoleHub::SetLevel(int level) {
    for (Console* sink : sinks_) sink->SetLevel(level);
    // Each sink's SetLevel already recomputed the hub; assigning afterwards keeps the level even
    // with no sinks.
    level_ = level;
}

void ConsoleHub::PrintfV(int severity, const char* format, va_list args) {
    Print(severity, SharedName::FormatV(format, args));
}

void ConsoleHub::Print(int severity, const SharedName& text) {
    for (Console* sink : sinks_) {
        // Example: a warning (severity 2) reaches sinks at levels 2 and 3 but not one at level 1.
        if (sink->GetLevel() >= severity) sink->Print(text);
    }
}

void ConsoleHub::Printf(ConsoleHub* hub, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Severity 0 with no level check, so every sink at level 0 or above prints it.
    hub->PrintfV(0, format, args);
    va_end(args);
}

void ConsoleHub::Error(ConsoleHub* hub, const char* format, ...) {
    if (hub->Level() < 0) return;
    va_list args;
    va_start(args, format);
    hub->PrintfV(1, format, args);
    va_end(args);
}

void ConsoleHub::Warning(ConsoleHub* hub, const char* format, ...) {
    if (hub->Level() < 1) return;
    va_list args;
    va_start(args, format);
    hub->PrintfV(2, format, args);
    va_end(args);
}

void ConsoleHub::Info(ConsoleHub* hub, const char* format, ...) {
    if (hub->Level() < 2) return;
    va_list args;
    va_start(args, format);
    hub->PrintfV(3, format, args);
    va_end(args);
}

ConsoleHub* EngineLog() {
    // A function-local static: made on the first call and never deleted, so logging still works
    // from other destructors.
    static ConsoleHub* hub = new ConsoleHub;
    return hub;
}

namespace {
// RTF colours 1 to 7: red, green, yellow, blue, cyan, magenta, black.
const float kRtfColours[7][3] = {
    {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {0, 0, 0},
};
// Three bytes long; Print steps back exactly this many to write over it.
const char kClosing[] = "}\r\n";
}  // namespace

RtfConsole::RtfConsole(const SharedName& fileName)
    : stream_(new FileOutputStream(fileName)), fileName_(fileName) {
    name_ = SharedName("zvEngine RTF console");
    // Nothing is written when the file did not open, and IsOpen then reports false.
    if (!stream_->IsOpen()) return;
    std::string head = "{\\rtf1\r\n{\\colortbl;";
    // The empty entry before the first semicolon is RTF's automatic colour 0; the table supplies 1
    // to 7, so "^3" maps to the yellow entry.
    for (const auto& c : kRtfColours) {
        head += SharedName::Format("\\red%d\\green%d\\blue%d;", static_cast<int>(std::lround(c[0] * 255.0f)),
                                   static_cast<int>(std::lround(c[1] * 255.0f)),
                                   static_cast<int>(std::lround(c[2] * 255.0f)))
                    .CStr();
    }
    head += "}\r\n";
    head += kClosing;
    stream_->WriteBytes(head.data(), static_cast<int>(head.size()));
    stream_->Flush();
    writeFailed_ = stream_->Failed();
}

RtfConsole::~RtfConsole() { delete stream_; }

bool RtfConsole::IsOpen() const {
    return stream_->IsOpen() && !writeFailed_;
}

SharedName RtfConsole::ConvertText(const SharedName& text) {
    std::string out;
    int n = text.Length();
    for (int i = 0; i < n; ++i) {
        char c = static_cast<char>(text.At(i));
        if (c == '\0') break;
        // A caret at the end, or before a NUL, is copied as a plain caret. Example: "a^1b" becomes
        // "a\cf1 b" and "^^" becomes "^"; backslashes and braces are escaped so logged text cannot
        // break the document.
        if (c == '^' && i + 1 < n && text.At(i + 1) != 0) {
            char next = static_cast<char>(text.At(++i));
            if (next == '^') {
                out += '^';
            } else {
                out += SharedName::Format("\\cf%d ", next - '0').CStr();
            }
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c == '{') {
            out += "\\{";
        } else if (c == '}') {
            out += "\\}";
        } else {
            out += c;
        }
    }
    return SharedName(out.data(), static_cast<int>(out.size()));
}

void RtfConsole::Print(const SharedName& text) {
    // A log file that failed to open, or whose write failed, is not written.
    if (!stream_->IsOpen() || writeFailed_) return;
    // Each line starts in colour 0, so a colour set in one line does not carry into the next.
    std::string piece = "\\cf0 ";
    SharedName converted = ConvertText(text);
    piece.append(converted.CStr(), static_cast<size_t>(converted.Length()));
    piece += "\\par\r\n";
    piece += kClosing;
    // Steps back over kClosing so the line replaces it and the file ends with a closing brace
    // again.
    stream_->SetPosition(stream_->GetPosition() - 3);
    stream_->WriteBytes(piece.data(), static_cast<int>(piece.size()));
    stream_->Flush();
    if (!stream_->Failed()) return;
    // The file cannot say so itself: the other sinks (the graphical console) do, once.
    writeFailed_ = true;
    // Error comes back through the hub to this Print; writeFailed_ is already set, so that call
    // returns at once and the report reaches only the other sinks.
    if (owner_ != nullptr) {
        ConsoleHub::Error(owner_, "ENGINE: %s cannot be written any more; the log goes to the console only",
                          fileName_.CStr());
    }
}
