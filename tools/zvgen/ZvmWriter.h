// Mesh files: the writer of the engine's .ZVM format, from the same records the renderer's
// reader fills (render/MeshFile.h). Writes every version the reader takes, so it is the source
// of the reader's test fixtures as well as of the demo models.
#pragma once

#include "core/SharedName.h"
#include "render/MeshFile.h"

// Writes the header words, the model name and the sections in the layout of mesh.version.
// Version 0 writes node i with the parts of its group; older versions leave out the fields they
// do not have (group boxes before 4, group labels before 3, the nodes' trailing word before 2).
// Index counts are taken from the index lists. False (and a line on stderr) when a record does
// not hold together (a stream whose bytes are not vertexCount x vertexSize, a version-0 node
// whose group is missing, an unknown version) or the file cannot be written.
bool WriteZvm(const SharedName& path, const MeshFile& mesh);
