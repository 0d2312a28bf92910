// Resource factories turn a bare resource name into the path of an existing file by trying the
// working folder and then the search folders (last added first), and pick a loader by the file's
// extension. They load and cache nothing themselves.
#pragma once

#include <vector>

#include "core/SharedName.h"
#include "core/Stream.h"

// A decoder of one kind of file, known by its upper-case extensions (".WAV").
class ResourceLoader {
public:
    virtual ~ResourceLoader() = default;
    FixedArray<SharedName> extensions;
};

class ResourceFactory {
public:
    ResourceFactory();
    ResourceFactory(const SharedName& name, const SharedName& kind);
    ~ResourceFactory();

    void AddFolder(const SharedName& folder) { folders_.push_back(folder); }
    void AddLoader(ResourceLoader* loader) { loaders_.push_back(loader); }
    void ClearFolders() { folders_.clear(); }

    // The name itself when it exists, else the first existing "folder\name" (upper-cased) from
    // the last folder added back to the first, else an empty name (with a line when complaining).
    SharedName Find(const SharedName& name, bool complain) const;
    ResourceLoader* FindLoader(const SharedName& fileName) const;

    const SharedName& Name() const { return name_; }
    const SharedName& Kind() const { return kind_; }
    const std::vector<SharedName>& Folders() const { return folders_; }

private:
    SharedName name_;
    SharedName kind_;
    std::vector<SharedName> folders_;
    std::vector<ResourceLoader*> loaders_;
};

ResourceFactory& TextureFactory();
ResourceFactory& ShaderFactory();
ResourceFactory& SoundFactory();
ResourceFactory& MeshFactory();
