// The opaque data blob: a map node carrying bytes the document does not interpret, with the relative path of the file
// they belong to. Asked for its auxiliary data files it hands back the bytes at that path and a small text file,
// beside it, recording where the node stands.
#pragma once

#include <mapdoclib/nodes/mapnode.h>

// Whether a blob path names a file inside the consumer's root (the map's side folder, where a leading "/" or "\"
// roots it): no drive, no network root, no ".." above the root, and a last component that names a file.
bool IsSafeBlobPath(const char* path);
// The path with the extension of its last component replaced by ".kv3" (appended when it has none).
void MakeBlobOriginPath(const char* path, CUtlString* out);

class CMapOpaqueDataBlob : public CMapNode
{
	DECLARE_MAP_CLASS(CMapOpaqueDataBlob, CMapNode)
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool IsKindOfMapClassByName(const char* className) const override;
	static CMapOpaqueDataBlob* CreateNode(DmFileHandle_t file, const char* name, const char* sourceFile, int line);

	~CMapOpaqueDataBlob() override;
	void OnConstruction() override;
	void CopyFrom(CMapNode* other, int32 flags) override;
	const char* GetDescription() const override;

	// Copies count bytes into "data" and sets "path" (null counts as "").
	void SetData(const void* bytes, int count, const char* path);
	int GetDataSize() const { return m_Data.Count(); }
	const uint8* GetData() const { return m_Data.Base(); }
	const char* GetPath() const;

	// The data file at "path" and its ".kv3" origin file; nothing without bytes, and nothing (with a warning) for a
	// path that would leave the consumer's root. The first argument and the flag are not consulted.
	void SerializeAuxiliaryDataFiles(void* context, CUtlVector<MapNodeAuxiliaryFile_t>* files, bool flag) override;

private:
	CUtlVector<uint8> m_Data;
	CUtlSymbolLarge m_Path;
	mutable CUtlString m_Description;
};
