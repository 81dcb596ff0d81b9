// The binary DMX encoding: one string table, one table of element headers, then each element's attribute list, with
// element references as table indices. Mode 1 ("binary_seqids") writes sequential ids so equal graphs give equal
// bytes. Writes version 9, reads versions 0 to 9.
#pragma once

#include <datamodel/idmserializer.h>
#include <dmserializers/dmxflatindex.h>
#include <plinth0/utlsymbollarge.h>
#include <plinth0/utlvector.h>

#include <vector>

class CDmAttribute;
class CDmxBinaryCursor;
class CDmxBinarySink;

class CDmSerializerBinary : public IDmSerializer
{
public:
	static constexpr int CURRENT_VERSION = 9;

	explicit CDmSerializerBinary(int mode) : m_nMode(mode) {}

	const char* GetName() const override;
	const char* GetDescription() const override;
	bool IsBinaryFormat() const override { return true; }
	bool StoresVersionInFile() const override { return true; }
	int GetCurrentVersion() const override { return CURRENT_VERSION; }
	bool Serialize(CUtlBuffer& buf, CDmElement* pRoot) override;
	bool Unserialize(CUtlBuffer& buf, const char* encodingName, int encodingVersion, const char* formatName,
		int formatVersion, DmFileHandle_t file, DmIdConflictMode_t idConflict, CDmElement** ppRoot,
		int flags) override;
	const char* GetImportedFormat() const override { return nullptr; }
	int GetImportedVersion() const override { return 1; }

	// The 16 bytes written for an id: the id itself in mode 0, its 1-based sequence number in mode 1.
	struct SeqIds_t
	{
		std::vector<DmElementId_t> m_Ids;
		CDmxFlatIndex<DmElementId_t, DmxIdKey_t> m_Index; // position in m_Ids of each id
	};
	static DmElementId_t GetSerializedElementId(const DmElementId_t& id, SeqIds_t& list, int mode);

private:
	// The attribute list in inline form (the prefix element's): names and string values as texts, no references.
	bool SerializeElementAttributes(CDmxBinarySink& sink, const CDmElement* pElement) const;
	// A reference to an element of another file, or to a handle without a live element: -2 and the id's text when
	// an id is known for it, else -1. References within the file are table indices, which the writer resolves.
	void SerializeElementReference(CDmxBinarySink& sink, DmElementHandle_t handle, SeqIds_t& seq) const;

	bool UnserializeElements(CUtlBuffer& buf, DmFileHandle_t file, DmIdConflictMode_t idConflict,
		CDmElement** ppRoot, const std::vector<CUtlSymbolLarge>* pStrings, int version, bool bPrefix);
	bool UnserializeElementAttributes(CDmxBinaryCursor& cur, CDmElement* pElement,
		const std::vector<DmElementHandle_t>& table, const std::vector<CUtlSymbolLarge>* pStrings, int version,
		bool bPrefix);
	CUtlSymbolLarge ReadStringIndex(CDmxBinaryCursor& cur, const std::vector<CUtlSymbolLarge>& strings, bool b16);
	// The string of a 32-bit index already read: -1 is the empty string, an index outside the table sets the index
	// error flag and reads as the empty string.
	CUtlSymbolLarge SymbolAt(const std::vector<CUtlSymbolLarge>& strings, int index)
	{
		if (static_cast<unsigned>(index) < strings.size())
			return strings[static_cast<size_t>(index)];
		if (index != -1)
			m_bIndexError = true;
		return CUtlSymbolLarge();
	}
	bool ReadElementReference(CDmxBinaryCursor& cur, const std::vector<DmElementHandle_t>& table,
		DmElementHandle_t& out);

	int m_nEncodingVersion = 0;
	bool m_bIndexError = false;
	DmFileHandle_t m_hReadFile = DMFILEID_INVALID; // the file of the read, named when its counts are damaged
	int m_nMode;
};
