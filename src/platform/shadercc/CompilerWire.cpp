// Encoding and checked decoding of the compiler program's requests and answers.
#include "platform/shadercc/CompilerWire.h"

namespace plat::shadercc {
namespace {

// Answer kinds.
constexpr uint8_t kAnswerFailed = 0;
constexpr uint8_t kAnswerCompiled = 1;

// The most registers of any register file of the profiles (vertex float constants).
constexpr uint64_t kMaxRegisters = 256;

// Builds one message: four placeholder bytes for the length, then the body. Integers go low byte
// first, and a text is its 32-bit byte count followed by its bytes with no terminator.
class Writer {
public:
    // The four reserved bytes are the length prefix, which Finish overwrites once the body's size
    // is known.
    Writer() { bytes_.resize(4); }
    void U8(uint8_t v) { bytes_.push_back(v); }
    void U32(uint32_t v) {
        // Low byte first: 0x01020304 is written as 04 03 02 01, the order MessageLength reads
        // back.
        for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void Text(std::string_view s) {
        U32(static_cast<uint32_t>(s.size()));
        bytes_.insert(bytes_.end(), s.begin(), s.end());
    }
    // The message with its length filled in.
    std::vector<uint8_t> Finish() {
        // The prefix counts only the body. A request of three empty texts has a 12-byte body, so
        // the message is 16 bytes and its prefix holds 12.
        uint32_t length = static_cast<uint32_t>(bytes_.size() - 4);
        for (int i = 0; i < 4; ++i) bytes_[i] = static_cast<uint8_t>(length >> (8 * i));
        return std::move(bytes_);
    }

private:
    std::vector<uint8_t> bytes_;
};

// Takes fields off the front of a body. Every read checks how many bytes are left and returns
// false rather than reading past the end.
class Reader {
public:
    explicit Reader(std::string_view body) : rest_(body) {}
    bool U8(uint8_t* v) {
        if (rest_.empty()) return false;
        *v = static_cast<uint8_t>(rest_[0]);
        rest_.remove_prefix(1);
        return true;
    }
    bool U32(uint32_t* v) {
        if (rest_.size() < 4) return false;
        *v = MessageLength(reinterpret_cast<const uint8_t*>(rest_.data()));
        rest_.remove_prefix(4);
        return true;
    }
    bool Text(std::string* s) {
        uint32_t size = 0;
        // The announced size is checked against what is left: a text claiming 1000 bytes with 10
        // left fails instead of running past the body.
        if (!U32(&size) || size > rest_.size()) return false;
        s->assign(rest_.substr(0, size));
        rest_.remove_prefix(size);
        return true;
    }
    bool AtEnd() const { return rest_.empty(); }
    size_t Left() const { return rest_.size(); }

private:
    std::string_view rest_;
};

// Ten 32-bit fields in a fixed order, which ReadDesc reads back in the same order, so the two must
// change together. The name travels before them as its own text.
void WriteDesc(Writer& w, const ConstantDesc& d) {
    for (uint32_t v : {static_cast<uint32_t>(d.registerSet), d.registerIndex, d.registerCount,
                       static_cast<uint32_t>(d.parameterClass), static_cast<uint32_t>(d.type), d.rows, d.columns,
                       d.elements, d.structMembers, d.bytes})
        w.U32(v);
}

bool ReadDesc(Reader& r, ConstantDesc* d) {
    uint32_t set = 0, parameterClass = 0, type = 0;
    if (!r.U32(&set) || !r.U32(&d->registerIndex) || !r.U32(&d->registerCount) || !r.U32(&parameterClass) ||
        !r.U32(&type) || !r.U32(&d->rows) || !r.U32(&d->columns) || !r.U32(&d->elements) ||
        !r.U32(&d->structMembers) || !r.U32(&d->bytes))
        return false;
    // The set and the class are checked before the casts below, so only known values of those two
    // are stored.
    if (set > kRegisterSetSampler || parameterClass > kClassStruct) return false;
    // The table makes one node per element: a count must stay within the constant's registers.
    if (d->registerCount == 0 || uint64_t{d->registerIndex} + d->registerCount > kMaxRegisters) return false;
    // With at least one register per element, Add's registerCount / elements is never zero. Four
    // elements over two registers are refused.
    if (d->elements == 0 || d->elements > d->registerCount) return false;
    d->registerSet = static_cast<RegisterSet>(set);
    d->parameterClass = static_cast<ParameterClass>(parameterClass);
    d->type = static_cast<ParameterType>(type);
    // The name pointer from the sender means nothing here. The table hands out a pointer to its
    // own copy of the name.
    d->name = nullptr;
    return true;
}

}  // namespace

// Little-endian: bytes 0C 00 00 00 give 12.
uint32_t MessageLength(const uint8_t prefix[4]) {
    return uint32_t{prefix[0]} | uint32_t{prefix[1]} << 8 | uint32_t{prefix[2]} << 16 | uint32_t{prefix[3]} << 24;
}

std::vector<uint8_t> EncodeRequest(const CompileRequest& request) {
    Writer w;
    w.Text(request.profile);
    w.Text(request.entryPoint);
    w.Text(request.source);
    return w.Finish();
}

// All three texts must be present and nothing may follow; one trailing byte makes the whole
// request malformed.
bool DecodeRequest(std::string_view body, CompileRequest* out) {
    Reader r(body);
    return r.Text(&out->profile) && r.Text(&out->entryPoint) && r.Text(&out->source) && r.AtEnd();
}

std::vector<uint8_t> EncodeAnswer(const CompileAnswer& answer) {
    Writer w;
    // The kind byte tells the decoder whether shader fields follow. The error text is sent in both
    // cases, so a compiled program can still carry warnings.
    w.U8(answer.shader ? kAnswerCompiled : kAnswerFailed);
    w.Text(answer.errors);
    if (answer.shader) {
        const CompiledShader& s = *answer.shader;
        w.Text(s.code.glsl);
        w.U32(static_cast<uint32_t>(s.code.attributes.size()));
        for (const gpu::ShaderCode::Attribute& a : s.code.attributes) {
            w.Text(a.name);
            w.U8(a.usage);
            w.U8(a.usageIndex);
        }
        const ConstantTable& table = s.constants;
        // Only top-level constants are sent, each with its whole description. The receiving
        // table's Add rebuilds the per-element nodes from the element count.
        w.U32(table.GetConstantCount());
        for (uint32_t i = 0; i < table.GetConstantCount(); ++i) {
            ConstantDesc desc{};
            uint32_t count = 1;
            // With count 1 and a real buffer, desc is filled and desc.name points into the table's
            // own string.
            table.GetConstantDesc(table.GetConstant(nullptr, i), &desc, &count);
            w.Text(desc.name);
            WriteDesc(w, desc);
        }
    }
    return w.Finish();
}

bool DecodeAnswer(std::string_view body, CompileAnswer* out) {
    Reader r(body);
    uint8_t kind = 0;
    // Cleared first, so a failed decode never leaves an earlier shader in out.
    out->shader.reset();
    if (!r.U8(&kind) || !r.Text(&out->errors)) return false;
    // A failed answer is the kind and the error text only; any further byte rejects it.
    if (kind == kAnswerFailed) return r.AtEnd();
    if (kind != kAnswerCompiled) return false;
    auto shader = std::make_unique<CompiledShader>();
    uint32_t attributes = 0;
    // Counts are checked against the bytes left before anything is made.
    if (!r.Text(&shader->code.glsl) || !r.U32(&attributes) || attributes > r.Left() / 6) return false;
    for (uint32_t i = 0; i < attributes; ++i) {
        gpu::ShaderCode::Attribute a;
        if (!r.Text(&a.name) || !r.U8(&a.usage) || !r.U8(&a.usageIndex)) return false;
        shader->code.attributes.push_back(std::move(a));
    }
    uint32_t constants = 0;
    // Each constant takes at least 44 bytes: 4 for its name length plus ten 32-bit description
    // fields.
    if (!r.U32(&constants) || constants > r.Left() / 44) return false;
    for (uint32_t i = 0; i < constants; ++i) {
        std::string name;
        ConstantDesc desc{};
        // The table hands names out as C strings: a name with a NUL in it would lose its end.
        if (!r.Text(&name) || name.find('\0') != std::string::npos || !ReadDesc(r, &desc)) return false;
        // ReadDesc has already ensured elements <= registerCount, which Add relies on to split the
        // registers.
        shader->constants.Add(name, desc);
    }
    if (!r.AtEnd()) return false;
    // The shader is handed out only after the whole body has been consumed.
    out->shader = std::move(shader);
    return true;
}

}  // namespace plat::shadercc
