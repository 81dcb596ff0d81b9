// CTerrainInput: the edge of the terrain element graph. A consuming element holds one per value it reads; it names a
// source element of the same element set by node id and one of the source's outputs by name.
#pragma once

#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>
#include <toolattributes/toolattrtypes.h>

class CMapTerrainElement;
class IBaseToolAttr;
class IToolAttr_Table;
class ITerrainDataSource;

class CTerrainInput
{
public:
	static const char* ToolAttrTypeName() { return "CTerrainInput"; }
	static void GetAttributeTable_CTerrainInput(CUtlVector<IBaseToolAttr*>* out);
	// The struct table's entry point (CDefaultToolAttrTableForStruct and record attributes call it).
	static void GetAttributeTable(CUtlVector<IBaseToolAttr*>* out) { GetAttributeTable_CTerrainInput(out); }

	CTerrainInput();
	// Copies the wiring only; nobody is notified.
	CTerrainInput(const CTerrainInput& other);
	// Copies the wiring only; the owner hears of a real change.
	CTerrainInput& operator=(const CTerrainInput& other);
	// Moves relocate an input whole (list storage growing, entries swapped): owner, name and bindings go along.
	CTerrainInput(CTerrainInput&& other) noexcept;
	CTerrainInput& operator=(CTerrainInput&& other) noexcept;
	virtual ~CTerrainInput();

	// Bumped by every change of any input's name and by every input made, moved or destroyed: an index of names over
	// a list of inputs answers exactly while this stamp and the list's storage and count are what they were.
	static uint64 NameStamp() { return s_nNameStamp; }

	virtual IToolAttr_Table* GetClassToolAttrTable();
	// The instance form of the table (the static GetAttributeTable is what the struct tables call).
	virtual void GetAttributes(CUtlVector<IBaseToolAttr*>* out) const { GetAttributeTable_CTerrainInput(out); }

	void Init(CMapTerrainElement* owner, const char* name);
	void Init(CMapTerrainElement* owner, IBaseToolAttr* exposer);
	void SetNameVisible(bool visible) { m_bNameVisible = visible; }
	bool IsNameVisible() const { return m_bNameVisible; }

	void SetSource(CMapTerrainElement* source, const char* outputName);
	void SetSource(int32 nodeId, const char* outputName);
	void ClearSource();

	CMapTerrainElement* ResolveSourceNode() const;
	ITerrainDataSource* GetSourceOutput() const;
	CMapTerrainElement* GetSourceElement() const;

	void GetSourceNodeChoices(CUtlVector<ToolAttrChoice_t<int32>>* out) const;
	void GetSourceOutputChoices(CUtlVector<ToolAttrChoice_t<CUtlString>>* out) const;

	// The attribute setters: each compares before it stores and tells the owner of a real change.
	void SetSourceNodeID(int32 nodeId);
	void SetSourceOutputName(const char* name);

	CMapTerrainElement* GetOwner() const { return m_pOwner; }
	const void* GetExposer() const { return m_pExposer; }
	void SetExposer(const void* exposer) { m_pExposer = exposer; }
	const char* GetName() const { return m_Name.Get() ? m_Name.Get() : ""; }
	void SetName(const char* name)
	{
		m_Name = name ? name : "";
		++s_nNameStamp;
	}
	int32 GetSourceNodeID() const { return m_SourceNodeID; }
	const char* GetSourceOutputName() const { return m_SourceOutputName.Get() ? m_SourceOutputName.Get() : ""; }

private:
	bool SetWiring(int32 nodeId, const char* outputName);
	void NotifyOwner();

	CMapTerrainElement* m_pOwner = nullptr;
	const void* m_pExposer = nullptr;
	bool m_bNameVisible = false;
	CUtlString m_Name;
	static uint64 s_nNameStamp;

public:
	int32 m_SourceNodeID = 0;
	CUtlString m_SourceOutputName;
};
