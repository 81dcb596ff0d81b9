// Terrain groups: a part of the element graph behind named inputs and outputs. The group node holds elements as its
// children; group-inputs nodes among them name the values that enter, group-outputs nodes name the values that leave
// and wire each to an element inside. Everything crosses the boundary by name and nothing is copied: an output
// lookup is forwarded until a layer answers.
#pragma once

#include <mapdoclib/terrain/terrainelement.h>
#include <mapdoclib/terrain/terraininput.h>
#include <smartprops/caselessnameindex.h>

class CMapTerrainGroupOutputs;

class CMapTerrainGroupBase : public CMapTerrainElement
{
	DECLARE_MAP_CLASS(CMapTerrainGroupBase, CMapTerrainElement)

	static const CMapClassInfo& GetClassInfo();
	static CMapNode* CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line);
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	static void GetAttributeTable_CMapTerrainGroupBase(CUtlVector<IBaseToolAttr*>* out);

	void OnConstruction() override;
	void OnDestruction() override;
	void GetAttributeTable(CUtlVector<IBaseToolAttr*>* out) override;
	void OnChildAdded(CMapNode* child) override;
	void OnChildRemoved(CMapNode* child) override;
	void GetInputs(CUtlVector<CTerrainInput*>* out) override;
	bool HasOutputs() override;
	void GetOutputNames(CUtlVector<const char*>* out) override;
	ITerrainDataSource* FindOutput(const char* name) override;

	// Brings the inputs in line with the entering names (the wiring follows the names, not the positions).
	void RefreshInputs();
	void SetInputsNeedRefresh() { m_bInputsNeedRefresh = true; }
	bool InputsNeedRefresh() const { return m_bInputsNeedRefresh; }
	// The entering names of the group-inputs nodes below the inner set's owner, first spelling of each (no case).
	void CollectExternalInputNames(CUtlVector<CUtlString>* out);
	// The output entry that serves name, following the group-outputs nodes; null when none.
	CTerrainInput* FindOutputEntry(const char* name);
	// The input of that entering name (no case), after a refresh; null when none.
	CTerrainInput* FindInputByName(const char* name);

private:
	// One group-outputs node as the output index saw it: where it stood among the owner's children, and its entries.
	struct OutputIndexNode_t
	{
		int32 m_nChild = -1;
		CMapTerrainGroupOutputs* m_pNode = nullptr;
		const CTerrainInput* m_pEntriesBase = nullptr;
		int m_nEntryCount = 0;
	};
	// Brings the output index in line with the group-outputs nodes below the inner set's owner.
	void RefreshOutputIndex();
	bool OutputIndexHolds(const CMapNode* owner) const;

	bool m_bInputsNeedRefresh = true;
	// Name -> first position in m_Inputs. The list is also written through its attribute (load, undo) and entries
	// are renamed in place, so the index holds only while the name stamp, storage and count it was built on do.
	CCaselessNameIndex m_InputIndex;
	uint64 m_nInputIndexStamp = 0;
	const CTerrainInput* m_pInputIndexBase = nullptr;
	int m_nInputIndexCount = -1;
	// Every entry of the group-outputs nodes in child order, and name -> first position among them. Nodes come and go
	// through the owner's child list and entries through their lists, which are written in place and swapped whole,
	// so the index holds only while the owner, its child list stamp, the name stamp and every node's entry storage
	// and count are what they were.
	CUtlVector<OutputIndexNode_t> m_OutputIndexNodes;
	CUtlVector<CTerrainInput*> m_OutputEntries;
	CCaselessNameIndex m_OutputIndex;
	const CMapNode* m_pOutputIndexOwner = nullptr;
	uint32 m_nOutputIndexChildStamp = 0;
	uint64 m_nOutputIndexNameStamp = 0;
	bool m_bOutputIndexBuilt = false;

public:
	CUtlVector<CTerrainInput> m_Inputs;
};

class CMapTerrainGroup : public CMapTerrainGroupBase, public ITerrainElementSet
{
	DECLARE_MAP_CLASS(CMapTerrainGroup, CMapTerrainGroupBase)

	static const CMapClassInfo& GetClassInfo();
	static CMapNode* CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line);
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }

	const CMapNode* GetOwnerNode() const override { return this; }
	CMapNode* GetOwnerNode() override { return this; }
	ITerrainElementSet* GetChildElementSet() override { return this; }
	ITerrainElementSet* GetInnerElementSet() override { return this; }
	ITerrainElementSet* GetNestedElementSet() override { return this; }
};

class CMapTerrainGroupInputs : public CMapTerrainElement
{
	DECLARE_MAP_CLASS(CMapTerrainGroupInputs, CMapTerrainElement)

	static const CMapClassInfo& GetClassInfo();
	static CMapNode* CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line);
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	static void GetAttributeTable_CMapTerrainGroupInputs(CUtlVector<IBaseToolAttr*>* out);

	void OnDestruction() override;
	void GetAttributeTable(CUtlVector<IBaseToolAttr*>* out) override;
	void CopyFrom(CMapNode* other, int32 flags) override;
	bool HasOutputs() override { return m_ExternalInputs.Count() > 0; }
	void GetOutputNames(CUtlVector<const char*>* out) override;
	ITerrainDataSource* FindOutput(const char* name) override;

	// The nearest group base above the node, or null.
	CMapTerrainGroupBase* FindOwningGroup() const;

	CUtlVector<CUtlString> m_ExternalInputs;
};

class CMapTerrainGroupOutputs : public CMapTerrainElement
{
	DECLARE_MAP_CLASS(CMapTerrainGroupOutputs, CMapTerrainElement)

	static const CMapClassInfo& GetClassInfo();
	static CMapNode* CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line);
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	static void GetAttributeTable_CMapTerrainGroupOutputs(CUtlVector<IBaseToolAttr*>* out);

	void OnDestruction() override;
	void GetAttributeTable(CUtlVector<IBaseToolAttr*>* out) override;
	void CopyFrom(CMapNode* other, int32 flags) override;
	void GetInputs(CUtlVector<CTerrainInput*>* out) override;
	// Every entry is owned by this node and shows its name.
	void BindEntries();

	CUtlVector<CTerrainInput> m_InternalInputs;
};
