// Writing a resource manifest: a KeyValues3 text file listing resource names under "resourceManifest", either
// flat or as groups (arrays of names).
#pragma once

class CKeyValues3Context;

// A root context whose root receives the manifest; freed with DestroyResourceManifestContext.
CKeyValues3Context* CreateResourceManifestContext();
void DestroyResourceManifestContext(CKeyValues3Context* context);
// A manifest of groups gets the name as a new one-name group; a flat one (or a new one) gets it as a new element.
void AddResourceManifestEntry(CKeyValues3Context* context, const char* name);
// KeyValues3 text, format "generic", written through the file system (its parent folders made first).
bool SaveResourceManifest(CKeyValues3Context* context, const char* fileName, const char* pathId);
