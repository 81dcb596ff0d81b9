// The keyvalues2 text encoding of DMX files in its three modes: "keyvalues2" (elements reached once are written
// inline), "keyvalues2_flat" (every element at the top level) and "keyvalues2_noids" (id lines only for elements
// referred to more than once).
#pragma once

#include <datamodel/idmserializer.h>
#include <dmserializers/dmelementreadtable.h>

#include <string>

class CDmAttribute;

class CDmSerializerKeyValues2 : public IDmSerializer
{
public:
	static constexpr int CURRENT_VERSION = 4;

	explicit CDmSerializerKeyValues2(int mode) : m_nMode(mode) {}

	const char* GetName() const override;
	const char* GetDescription() const override;
	bool IsBinaryFormat() const override { return false; }
	bool StoresVersionInFile() const override { return true; }
	int GetCurrentVersion() const override { return CURRENT_VERSION; }
	bool Serialize(CUtlBuffer& buf, CDmElement* pRoot) override;
	bool Unserialize(CUtlBuffer& buf, const char* encodingName, int encodingVersion, const char* formatName,
		int formatVersion, DmFileHandle_t file, DmIdConflictMode_t idConflict, CDmElement** ppRoot,
		int flags) override;
	const char* GetImportedFormat() const override { return nullptr; }
	int GetImportedVersion() const override { return 1; }

private:
	class CReader;
	friend class CReader;

	CDmElementReadTable m_ReadTable;
	int m_nRootIndex = -1;
	int m_nEncodingVersion = 0;
	int m_nMode;
	DmIdConflictMode_t m_nIdConflict = CR_DELETE_NEW;
	DmFileHandle_t m_hFile = DMFILEID_INVALID;
};
