/*
 * Builds four function-local static factories, each on its first call, and implements the file
 * search and loader choice; the mesh factory alone keeps the default name and kind.
 */
#include "core/ResourceFactory.h"

#include "core/Log.h"

ResourceFactory::ResourceFactory() : name_("ResourceFactory"), kind_("Resource") {}

ResourceFactory::ResourceFactory(const SharedName& name, const SharedName& kind) : name_(name), kind_(kind) {}

ResourceFactory::~ResourceFactory() = default;

SharedName ResourceFactory::Find(const SharedName& name, bool complain) const {
    // A name that exists as given is returned unchanged, not upper-cased, and no folder is tried.
    if (FileExists(name)) return name;
    for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) {
        SharedName path = SharedName::Format("%s\\%s", it->CStr(), name.CStr());
        if (FileExists(path)) {
            path.ToUpper();
            return path;
        }
    }
    if (complain) {
        ConsoleHub::Printf(EngineLog(), "%s: %s ^1%s^7 not found!", name_.CStr(), kind_.CStr(), name.CStr());
    }
    return SharedName();
}

ResourceLoader* ResourceFactory::FindLoader(const SharedName& fileName) const {
    if (loaders_.empty()) return nullptr;
    // Copy first: copies of a SharedName share one text block and ToUpper writes in place, so
    // upper-casing the argument itself would change every holder of it.
    SharedName upper = fileName.Copy();
    upper.ToUpper();
    for (ResourceLoader* loader : loaders_) {
        for (const SharedName& extension : loader->extensions) {
            if (upper.EndsWith(extension)) return loader;
        }
    }
    // Printed only when loaders exist and none matches; with no loaders the function returns null
    // without a message.
    ConsoleHub::Printf(EngineLog(), "%s: %s %s cannot be decoded!", name_.CStr(), kind_.CStr(), fileName.CStr());
    return nullptr;
}

ResourceFactory& TextureFactory() {
    static ResourceFactory factory("TextureFactory", "Texture");
    return factory;
}

ResourceFactory& ShaderFactory() {
    static ResourceFactory factory("ShaderFactory", "Shader");
    return factory;
}

ResourceFactory& SoundFactory() {
    static ResourceFactory factory("SoundFactory", "Sound");
    return factory;
}

ResourceFactory& MeshFactory() {
    static ResourceFactory factory;
    return factory;
}
