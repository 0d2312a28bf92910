// The log hub (EngineLog) hands each line to every attached sink whose level admits the line's
// severity: 0 message, 1 error, 2 warning, 3 information. Lines carry colour codes: a caret and a
// digit select a colour, two carets stand for one caret. RtfConsole writes "Console.RTF".
#pragma once

#include <cstdarg>
#include <vector>

#include "core/SharedName.h"

class ConsoleHub;
class FileOutputStream;

// A log sink.
class Console {
public:
    Console();
    virtual ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // Stores the level, then the owning hub recomputes its own.
    virtual void SetLevel(int level);
    virtual int GetLevel() const { return level_; }
    virtual void Print(const SharedName& text) = 0;

    ConsoleHub* Owner() const { return owner_; }
    const SharedName& Name() const { return name_; }

protected:
    friend class ConsoleHub;
    int level_ = 0;
    ConsoleHub* owner_ = nullptr;
    SharedName name_;
};

class ConsoleHub {
public:
    ConsoleHub() = default;
    virtual ~ConsoleHub();  // deletes every sink
    ConsoleHub(const ConsoleHub&) = delete;
    ConsoleHub& operator=(const ConsoleHub&) = delete;

    virtual void RecomputeLevel();
    virtual void AddSink(Console* sink);
    virtual bool RemoveSink(Console* sink);
    virtual void SetLevel(int level);
    virtual void PrintfV(int severity, const char* format, va_list args);
    virtual void Print(int severity, const SharedName& text);

    int Level() const { return level_; }
    const std::vector<Console*>& Sinks() const { return sinks_; }

    // Severity 0, always formatted.
    static void Printf(ConsoleHub* hub, const char* format, ...) __attribute__((format(printf, 2, 3)));
    static void Error(ConsoleHub* hub, const char* format, ...) __attribute__((format(printf, 2, 3)));
    static void Warning(ConsoleHub* hub, const char* format, ...) __attribute__((format(printf, 2, 3)));
    static void Info(ConsoleHub* hub, const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    int level_ = 0;
    std::vector<Console*> sinks_;
};

// The one hub of the process: made before anything logs and never destroyed.
ConsoleHub* EngineLog();

// Writes "Console.RTF": a complete RTF document after every line (each line is written over the
// closing brace, which is written again after it, and flushed).
class RtfConsole : public Console {
public:
    explicit RtfConsole(const SharedName& fileName);
    ~RtfConsole() override;

    // Appends the line. The first write that fails (a full disk, the file-size limit) is reported
    // once to the hub's other sinks, and the file is written no more.
    void Print(const SharedName& text) override;
    // False when the file could not be made (a folder, a FIFO or a device at its name, a missing
    // folder) or its opening could not be written: the sink then writes nothing.
    bool IsOpen() const;
    // The RTF bytes of one logged line, without the paragraph wrapper.
    static SharedName ConvertText(const SharedName& text);

private:
    FileOutputStream* stream_;
    SharedName fileName_;
    bool writeFailed_ = false;
};
