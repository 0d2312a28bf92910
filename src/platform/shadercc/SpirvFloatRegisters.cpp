// Integer and boolean members of the global constant block become floats: the member types
// change, every access chain into such a member points at the float form, and every load of it
// is followed by the conversion back (a signed integer by truncation, a boolean by comparing the
// float with zero where the program tests it).
#include "platform/shadercc/SpirvFloatRegisters.h"

#include <spirv_cross/spirv.hpp>

#include <cstddef>
#include <map>
#include <set>
#include <string>

namespace plat::shadercc {
namespace {

// The SPIR-V header is five words: magic, version, generator, id bound and schema. NewId relies on
// word 3 being the bound.
constexpr size_t kHeaderWords = 5;

// One instruction: op is the low 16 bits of the first word, and that word's high 16 bits hold the
// word count.
struct Insn {
    uint32_t op = 0;
    std::vector<uint32_t> w;  // every word, the first included
};

class Module {
public:
    // Splits the stream by each instruction's word count. A count of zero would never advance, and
    // one running past the end would read outside the vector, so both reject the module.
    bool Parse(const std::vector<uint32_t>& words) {
        if (words.size() < kHeaderWords) return false;
        header_.assign(words.begin(), words.begin() + kHeaderWords);
        for (size_t i = kHeaderWords; i < words.size();) {
            uint32_t count = words[i] >> 16;
            if (count == 0 || i + count > words.size()) return false;
            Insn insn;
            insn.op = words[i] & 0xFFFF;
            insn.w.assign(words.begin() + static_cast<std::ptrdiff_t>(i), words.begin() + static_cast<std::ptrdiff_t>(i + count));
            insns_.push_back(std::move(insn));
            i += count;
        }
        return true;
    }

    std::vector<Insn>& Insns() { return insns_; }
    // Returns the current bound and raises it, so each new id is above every existing id and the
    // header written by Words stays a valid bound.
    uint32_t NewId() { return header_[3]++; }

    std::vector<uint32_t> Words() const {
        std::vector<uint32_t> out = header_;
        for (const Insn& insn : insns_) out.insert(out.end(), insn.w.begin(), insn.w.end());
        return out;
    }

private:
    std::vector<uint32_t> header_;
    std::vector<Insn> insns_;
};

// The count includes the first word itself: OpConvertFToS with three operands gets 4 << 16 |
// opcode.
Insn Make(spv::Op op, std::initializer_list<uint32_t> operands) {
    Insn insn;
    insn.op = op;
    insn.w.push_back(static_cast<uint32_t>((operands.size() + 1) << 16) | op);
    insn.w.insert(insn.w.end(), operands);
    return insn;
}

// Literal strings are packed four bytes to a word, lowest byte first, and end at a zero byte;
// without one, the rest of the instruction is taken.
std::string LiteralString(const std::vector<uint32_t>& w, size_t from) {
    std::string s;
    for (size_t i = from; i < w.size(); ++i) {
        for (int b = 0; b < 4; ++b) {
            char c = static_cast<char>((w[i] >> (8 * b)) & 0xFF);
            if (c == 0) return s;
            s += c;
        }
    }
    return s;
}

// Index fills the maps below, and Run edits the block's struct, chains and loads in place.
// Reassemble then orders the added and moved declarations.
class Rewriter {
public:
    explicit Rewriter(Module& module) : m_(module) {}

    // Returns true unchanged when there is no $Global block or all its members are float. It
    // returns false when a use of an integer or boolean member cannot be rewritten, and the caller
    // then keeps the original words.
    bool Run(std::vector<ScalarKind>* memberKinds) {
        Index();
        uint32_t block = FindGlobalBlock();
        if (block == 0) return true;
        // A copy of the original member types is kept because the struct instruction is edited
        // below, while the chain and load passes still need the integer types.
        std::vector<uint32_t> members = structs_[blockType_];
        for (uint32_t type : members) memberKinds->push_back(KindOf(type));
        bool any = false;
        for (ScalarKind k : *memberKinds) any = any || k != ScalarKind::Float;
        if (!any) return true;

        // New member types.
        Insn& structInsn = m_.Insns()[structAt_];
        for (size_t i = 0; i < members.size(); ++i) {
            if ((*memberKinds)[i] == ScalarKind::Float) continue;
            uint32_t converted = FloatForm(members[i]);
            if (converted == 0) return false;
            structInsn.w[2 + i] = converted;
        }

        // Access chains into the block, then the loads through them.
        std::map<uint32_t, uint32_t> convertedChains;  // chain id -> original pointee type
        for (Insn& insn : m_.Insns()) {
            bool chain = insn.op == spv::OpAccessChain || insn.op == spv::OpInBoundsAccessChain;
            // Only chains based on the block variable with at least one index are considered; word
            // 4 is the member index.
            if (!chain || insn.w.size() < 5 || insn.w[3] != block) continue;
            uint32_t type = 0;
            if (!PointeeOfChain(insn, members, &type)) return false;
            if (KindOf(type) == ScalarKind::Float) continue;
            uint32_t converted = FloatForm(type);
            if (converted == 0) return false;
            // The chain's result type becomes a Uniform pointer to the float form, and the chain
            // id is remembered with the integer type it used to point at.
            insn.w[1] = PointerTo(converted);
            convertedChains[insn.w[2]] = type;
        }
        std::vector<Insn>& insns = m_.Insns();
        std::vector<Insn> out;
        out.reserve(insns.size() + convertedChains.size());
        std::map<uint32_t, uint32_t> boolLoads;  // original id -> float id
        for (Insn& insn : insns) {
            if (insn.op == spv::OpLoad && insn.w.size() >= 4 && convertedChains.count(insn.w[3])) {
                uint32_t type = convertedChains[insn.w[3]];
                // Loading a whole array is not converted, so such a program is refused.
                if (types_.count(type) && types_[type].op == spv::OpTypeArray) return false;
                uint32_t original = insn.w[2];
                // The load yields a fresh float id while the original id is reused for the
                // converted value, so later uses keep their integer type unchanged. E.g. %7 =
                // OpLoad %int %c becomes %40 = OpLoad %float %c followed by %7 = OpConvertFToS
                // %int %40.
                uint32_t floatId = m_.NewId();
                insn.w[1] = FloatForm(type);
                insn.w[2] = floatId;
                out.push_back(insn);
                if (KindOf(type) == ScalarKind::Int) {
                    out.push_back(Make(spv::OpConvertFToS, {type, original, floatId}));
                } else {
                    // Booleans get no conversion instruction and only scalars are accepted. Their
                    // original id is left undefined until RewriteBoolUse turns its use into a
                    // float comparison.
                    if (types_[type].op != spv::OpTypeInt) return false;
                    boolLoads[original] = floatId;
                }
                continue;
            }
            out.push_back(insn);
        }
        // Chains may only be loaded; tests of booleans become float comparisons with zero.
        for (Insn& insn : out) {
            bool isChain = (insn.op == spv::OpAccessChain || insn.op == spv::OpInBoundsAccessChain) &&
                           convertedChains.count(insn.w[2]);
            for (size_t i = 1; i < insn.w.size(); ++i) {
                if (insn.op == spv::OpLoad && i == 3) continue;
                if (isChain && i == 2) continue;
                if (convertedChains.count(insn.w[i]) && IsIdOperand(insn, i)) return false;
            }
            if (!RewriteBoolUse(insn, boolLoads)) return false;
        }
        insns = std::move(out);
        Reassemble();
        return true;
    }

private:
    // For OpConstant only the first literal word is kept, which is enough to recognize zero and
    // member indices. The result id is word 1 for types and word 2 for constants.
    void Index() {
        std::vector<Insn>& insns = m_.Insns();
        for (size_t i = 0; i < insns.size(); ++i) {
            Insn& insn = insns[i];
            switch (insn.op) {
                case spv::OpName:
                    names_[insn.w[1]] = LiteralString(insn.w, 2);
                    break;
                case spv::OpTypeInt:
                case spv::OpTypeFloat:
                case spv::OpTypeVector:
                case spv::OpTypeMatrix:
                case spv::OpTypeArray:
                case spv::OpTypeBool:
                    types_[insn.w[1]] = insn;
                    if (insn.op == spv::OpTypeFloat && insn.w[2] == 32) float_ = insn.w[1];
                    if (insn.op == spv::OpTypeVector) vectors_[{insn.w[2], insn.w[3]}] = insn.w[1];
                    break;
                case spv::OpTypeStruct:
                    structs_[insn.w[1]].assign(insn.w.begin() + 2, insn.w.end());
                    structAts_[insn.w[1]] = i;
                    break;
                case spv::OpTypePointer:
                    pointers_[insn.w[1]] = {insn.w[2], insn.w[3]};
                    pointerIds_[{insn.w[2], insn.w[3]}] = insn.w[1];
                    break;
                case spv::OpConstant:
                    constants_[insn.w[2]] = {insn.w[1], insn.w.size() > 3 ? insn.w[3] : 0};
                    break;
                case spv::OpDecorate:
                    if (insn.w[2] == spv::DecorationArrayStride && insn.w.size() > 3)
                        arrayStrides_[insn.w[1]] = insn.w[3];
                    break;
                case spv::OpFunction:
                    if (firstFunction_ == 0) firstFunction_ = i;
                    break;
                default:
                    break;
            }
        }
    }

    // Returns the id of the first Uniform variable whose struct type is named $Global. SPIR-V
    // never uses id 0, so 0 means no block. The positions of the struct and the variable are kept
    // for Reassemble.
    uint32_t FindGlobalBlock() {
        std::vector<Insn>& insns = m_.Insns();
        for (size_t i = 0; i < insns.size(); ++i) {
            const Insn& insn = insns[i];
            if (insn.op != spv::OpVariable || insn.w[3] != spv::StorageClassUniform) continue;
            auto pointer = pointers_.find(insn.w[1]);
            if (pointer == pointers_.end()) continue;
            uint32_t type = pointer->second.second;
            if (!structs_.count(type) || names_[type] != "$Global") continue;
            blockType_ = type;
            structAt_ = structAts_[type];
            variableAt_ = i;
            return insn.w[2];
        }
        return 0;
    }

    ScalarKind KindOf(uint32_t type) const {
        auto found = types_.find(type);
        if (found == types_.end()) return ScalarKind::Float;
        const Insn& t = found->second;
        switch (t.op) {
            case spv::OpTypeInt:
                // Word 3 of OpTypeInt is signedness: a signed integer counts as Int and an
                // unsigned one as Bool.
                return t.w[3] ? ScalarKind::Int : ScalarKind::Bool;
            case spv::OpTypeVector:
            case spv::OpTypeArray:
                return KindOf(t.w[2]);
            // Matrices, structs, OpTypeBool and unknown ids count as Float and stay as they are.
            default:
                return ScalarKind::Float;
        }
    }

    uint32_t FloatType() {
        if (float_ == 0) {
            float_ = m_.NewId();
            Insn t = Make(spv::OpTypeFloat, {float_, 32});
            types_[float_] = t;
            added_.push_back(t);
        }
        return float_;
    }

    // The float form of an integer scalar, vector or array type (0 when there is none).
    uint32_t FloatForm(uint32_t type) {
        // Memoized so every mention of one integer type, in the struct and in each chain, maps to
        // the same float id. Otherwise each call would declare a new array type and the pointer
        // types would not match.
        auto memo = floatForms_.find(type);
        if (memo != floatForms_.end()) return memo->second;
        auto found = types_.find(type);
        if (found == types_.end()) return 0;
        Insn t = found->second;
        uint32_t result = 0;
        if (t.op == spv::OpTypeInt) {
            result = FloatType();
        } else if (t.op == spv::OpTypeFloat) {
            result = type;
        } else if (t.op == spv::OpTypeVector) {
            uint32_t component = FloatForm(t.w[2]);
            if (component == 0) return 0;
            auto existing = vectors_.find({component, t.w[3]});
            // An existing float vector of the same size is reused, so no duplicate vector type is
            // declared.
            if (existing != vectors_.end()) {
                result = existing->second;
            } else {
                result = m_.NewId();
                Insn v = Make(spv::OpTypeVector, {result, component, t.w[3]});
                types_[result] = v;
                vectors_[{component, t.w[3]}] = result;
                added_.push_back(v);
            }
        } else if (t.op == spv::OpTypeArray) {
            uint32_t element = FloatForm(t.w[2]);
            if (element == 0) return 0;
            // The float array keeps the integer array's length id and ArrayStride, so each element
            // keeps the register offset the layout gave it.
            result = m_.NewId();
            Insn a = Make(spv::OpTypeArray, {result, element, t.w[3]});
            types_[result] = a;
            added_.push_back(a);
            auto stride = arrayStrides_.find(type);
            if (stride != arrayStrides_.end()) {
                addedDecorations_.push_back(Make(spv::OpDecorate, {result, spv::DecorationArrayStride, stride->second}));
            }
        }
        if (result != 0) floatForms_[type] = result;
        return result;
    }

    uint32_t PointerTo(uint32_t type) {
        auto found = pointerIds_.find({spv::StorageClassUniform, type});
        if (found != pointerIds_.end()) return found->second;
        uint32_t id = m_.NewId();
        added_.push_back(Make(spv::OpTypePointer, {id, spv::StorageClassUniform, type}));
        pointerIds_[{spv::StorageClassUniform, type}] = id;
        pointers_[id] = {spv::StorageClassUniform, type};
        return id;
    }

    // Reuses any constant of the float type whose first word is 0, the bit pattern of 0.0;
    // otherwise one is declared.
    uint32_t FloatZero() {
        uint32_t type = FloatType();
        for (const auto& [id, c] : constants_) {
            if (c.first == type && c.second == 0) return id;
        }
        uint32_t id = m_.NewId();
        added_.push_back(Make(spv::OpConstant, {type, id, 0}));
        constants_[id] = {type, 0};
        return id;
    }

    // The type an access chain into the block points at, walking its indices from the block's
    // original member types.
    bool PointeeOfChain(const Insn& chain, const std::vector<uint32_t>& members, uint32_t* type) {
        // The first index must be a declared constant naming an existing member. Each further
        // index, constant or not, steps into an array element, a vector component or a matrix
        // column, and a struct on the path refuses the chain. E.g. member 2 declared int4[3],
        // indexed once more, gives the int4 vector.
        auto memberConstant = constants_.find(chain.w[4]);
        if (memberConstant == constants_.end() || memberConstant->second.second >= members.size()) return false;
        uint32_t current = members[memberConstant->second.second];
        for (size_t i = 5; i < chain.w.size(); ++i) {
            auto t = types_.find(current);
            if (t == types_.end()) return false;
            const Insn& ti = t->second;
            if (ti.op == spv::OpTypeArray || ti.op == spv::OpTypeVector || ti.op == spv::OpTypeMatrix) {
                current = ti.w[2];
            } else {
                return false;
            }
        }
        *type = current;
        return true;
    }

    // Whether word i of the instruction holds an id (as opposed to a literal). Only the
    // instructions that can meet a chain of the block matter; literals elsewhere are skipped.
    static bool IsIdOperand(const Insn& insn, size_t i) {
        // Unlisted instructions are taken as all ids, so a literal equal to a chain id refuses the
        // program rather than letting it through.
        switch (insn.op) {
            case spv::OpName:
            case spv::OpMemberName:
            case spv::OpDecorate:
            case spv::OpMemberDecorate:
            case spv::OpLine:
                return false;
            case spv::OpVectorShuffle:
                return i <= 4;
            case spv::OpCompositeExtract:
                return i <= 3;
            case spv::OpCompositeInsert:
                return i <= 4;
            default:
                return true;
        }
    }

    bool RewriteBoolUse(Insn& insn, const std::map<uint32_t, uint32_t>& boolLoads) {
        // Only comparisons with a constant zero are rewritten. == becomes an ordered float
        // equality and != an unordered one, so a NaN register tests true. E.g. %9 = OpINotEqual
        // %bool %7 %z becomes OpFUnordNotEqual %bool %40 %fz. Any other use of a boolean load
        // fails.
        if (boolLoads.empty()) return true;
        bool compare = insn.op == spv::OpINotEqual || insn.op == spv::OpIEqual;
        for (size_t i = 1; i < insn.w.size(); ++i) {
            auto found = boolLoads.find(insn.w[i]);
            if (found == boolLoads.end() || !IsIdOperand(insn, i)) continue;
            if (insn.op == spv::OpLoad && i == 2) continue;  // the load's own (new) result id
            if (!compare || insn.w.size() != 5 || i < 3) return false;
            uint32_t other = insn.w[i == 3 ? 4 : 3];
            auto zero = constants_.find(other);
            if (zero == constants_.end() || zero->second.second != 0) return false;
            uint32_t floatZero = FloatZero();
            insn.op = insn.op == spv::OpINotEqual ? spv::OpFUnordNotEqual : spv::OpFOrdEqual;
            insn.w[0] = (5u << 16) | insn.op;
            insn.w[3] = found->second;
            insn.w[4] = floatZero;
            return true;
        }
        return true;
    }

    // New decorations after the last annotation; new types, then the block's struct, its
    // pointer and its variable, just before the first function.
    void Reassemble() {
        // The struct now names types declared after it, and SPIR-V needs a type declared before
        // use. So the struct, its pointer and its variable are moved after the added types.
        // structAt_ and variableAt_ still match here because the load pass only inserts inside
        // function bodies.
        std::vector<Insn>& insns = m_.Insns();
        uint32_t blockPointer = insns[variableAt_].w[1];
        std::vector<Insn> moved;
        std::vector<Insn> out;
        size_t lastAnnotation = 0;
        for (size_t i = 0; i < insns.size(); ++i) {
            uint32_t op = insns[i].op;
            if (op == spv::OpDecorate || op == spv::OpMemberDecorate || op == spv::OpDecorateString) lastAnnotation = i;
        }
        bool placed = false;
        for (size_t i = 0; i < insns.size(); ++i) {
            Insn& insn = insns[i];
            bool isBlockPointer = insn.op == spv::OpTypePointer && insn.w[1] == blockPointer;
            if (i == structAt_ || i == variableAt_ || isBlockPointer) {
                moved.push_back(insn);
                continue;
            }
            if (insn.op == spv::OpFunction && !placed) {
                out.insert(out.end(), added_.begin(), added_.end());
                out.insert(out.end(), moved.begin(), moved.end());
                placed = true;
            }
            out.push_back(insn);
            // Decorations must precede type declarations, so the new ArrayStride decorations go
            // right after the last existing annotation.
            if (i == lastAnnotation) out.insert(out.end(), addedDecorations_.begin(), addedDecorations_.end());
        }
        if (!placed) {
            out.insert(out.end(), added_.begin(), added_.end());
            out.insert(out.end(), moved.begin(), moved.end());
        }
        insns = std::move(out);
    }

    Module& m_;
    std::map<uint32_t, std::string> names_;
    std::map<uint32_t, Insn> types_;
    // (component type, component count) to vector type id, used to reuse float vectors.
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> vectors_;
    std::map<uint32_t, std::vector<uint32_t>> structs_;
    std::map<uint32_t, size_t> structAts_;
    // Pointer id to (storage class, pointee type); pointerIds_ is the reverse lookup used by
    // PointerTo.
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> pointers_;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> pointerIds_;
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> constants_;  // id -> (type, first word)
    std::map<uint32_t, uint32_t> arrayStrides_;
    std::map<uint32_t, uint32_t> floatForms_;
    // New types, constants and pointers, placed before the first function in the order they were
    // made.
    std::vector<Insn> added_;
    std::vector<Insn> addedDecorations_;
    uint32_t float_ = 0;
    uint32_t blockType_ = 0;
    size_t structAt_ = 0;
    size_t variableAt_ = 0;
    size_t firstFunction_ = 0;
};

}  // namespace

// memberKinds is emptied first. words is replaced only when both parsing and rewriting succeed, so
// on false it keeps the input; with nothing to change, it comes back re-serialized as it was.
bool MoveIntegersToFloatRegisters(std::vector<uint32_t>& words, std::vector<ScalarKind>* memberKinds) {
    memberKinds->clear();
    Module module;
    if (!module.Parse(words)) return false;
    Rewriter rewriter(module);
    if (!rewriter.Run(memberKinds)) return false;
    words = module.Words();
    return true;
}

}  // namespace plat::shadercc
