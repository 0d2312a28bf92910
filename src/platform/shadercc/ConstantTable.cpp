// The compiled program's constant table: top-level constants with one description each and,
// for arrays, one node per element covering that element's registers.
#include <utility>

#include "platform/shadercc/ShaderCompiler.h"

namespace plat::shadercc {

// One constant, or one element of an array. Only a top-level constant with more than one element
// has element nodes; element nodes have none of their own.
struct ConstantNode {
    std::string name;
    ConstantDesc desc{};
    std::vector<std::unique_ptr<ConstantNode>> elements;
};

ConstantTable::ConstantTable() = default;
ConstantTable::~ConstantTable() = default;
ConstantTable::ConstantTable(ConstantTable&&) noexcept = default;
ConstantTable& ConstantTable::operator=(ConstantTable&&) noexcept = default;

uint32_t ConstantTable::GetConstantCount() const {
    return static_cast<uint32_t>(constants_.size());
}

// Lists top-level constants only: any non-null parent, or an index past the end, gives null.
ConstantHandle ConstantTable::GetConstant(ConstantHandle parent, uint32_t index) const {
    if (parent != nullptr || index >= constants_.size()) return nullptr;
    return constants_[index].get();
}

// A constant that is not an array has no element nodes, so every index gives null.
ConstantHandle ConstantTable::GetConstantElement(ConstantHandle constant, uint32_t index) const {
    if (constant == nullptr || index >= constant->elements.size()) return nullptr;
    return constant->elements[index].get();
}

// With *count 0 or no buffer, it only reports that one description is available. Otherwise the
// copied name points into the node's string and stays valid while the table holds the node.
bool ConstantTable::GetConstantDesc(ConstantHandle constant, ConstantDesc* descs, uint32_t* count) const {
    if (constant == nullptr || count == nullptr) return false;
    if (*count == 0 || descs == nullptr) {
        *count = 1;
        return true;
    }
    descs[0] = constant->desc;
    descs[0].name = constant->name.c_str();
    *count = 1;
    return true;
}

// Linear search over top-level names only; with duplicate names the first one added wins.
ConstantHandle ConstantTable::GetConstantByName(std::string_view name) const {
    for (const auto& c : constants_) {
        if (c->name == name) return c.get();
    }
    return nullptr;
}

void ConstantTable::Add(const std::string& name, const ConstantDesc& desc) {
    auto node = std::make_unique<ConstantNode>();
    node->name = name;
    node->desc = desc;
    if (desc.elements > 1) {
        // Each element covers an equal share of the array's registers and bytes.
        uint32_t registersEach = desc.registerCount / desc.elements;
        for (uint32_t k = 0; k < desc.elements; ++k) {
            auto element = std::make_unique<ConstantNode>();
            element->name = name;
            element->desc = desc;
            element->desc.elements = 1;
            element->desc.registerIndex = desc.registerIndex + k * registersEach;
            element->desc.registerCount = registersEach;
            element->desc.bytes = desc.bytes / desc.elements;
            node->elements.push_back(std::move(element));
        }
    }
    constants_.push_back(std::move(node));
}

}  // namespace plat::shadercc
