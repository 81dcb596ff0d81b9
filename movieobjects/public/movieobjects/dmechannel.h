// Channels: operators that connect one attribute value (from-element and from-attribute, with an index for arrays)
// to another (to-element, to-attribute, index), passing the value straight through or through an animation log.
#pragma once

#include <datamodel/dmetime.h>
#include <movieobjects/dmeoperator.h>

enum ChannelMode_t : int
{
	CHANNEL_MODE_OFF = 0,
	CHANNEL_MODE_PASS = 1,
	CHANNEL_MODE_RECORD = 2,
	CHANNEL_MODE_PLAY = 3,
};

class CDmeChannel : public CDmeOperator
{
	DME_ELEMENT_CLASS(CDmeChannel, CDmeOperator)

	void OnConstruction() override;
	// A change of the element or name of either end drops that end's cached handle.
	void OnAttributeChanged(CDmAttribute* pAttribute) override;

	bool IsDirty() override;
	void Operate() override;
	void GetInputAttributes(CUtlVector<CDmAttribute*>& attrs) override;
	void GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs) override;

	// Resolve the named attributes afresh (and cache their handles); null when the element, the name or the
	// attribute is missing.
	CDmAttribute* GetFromAttribute();
	CDmAttribute* GetToAttribute();
	// Points the to-end at an attribute: sets the three to-attributes and caches the handle when it resolves.
	void SetOutput(CDmElement* pElement, const char* attributeName, int index = 0);
	void SetInput(CDmElement* pElement, const char* attributeName, int index = 0);

	CDmElement* GetFromElement() const;
	CDmElement* GetToElement() const;
	int GetFromIndex() const { return m_nFromIndex; }
	int GetToIndex() const { return m_nToIndex; }
	ChannelMode_t GetMode() const { return static_cast<ChannelMode_t>(m_nMode); }
	void SetMode(ChannelMode_t mode);
	// The log element, when "log" holds one (the log classes are those of the animation logs).
	CDmElement* GetLog() const;

	DmeTime_t GetCurrentTime() const { return m_CurrentTime; }
	void SetCurrentTime(DmeTime_t time) { m_CurrentTime = time; }

	// Copies the from-value (the entry at "fromIndex" of an array) into the to-attribute (its "toIndex" entry),
	// converted by the data model's typed set; nothing when either end is missing or both are one attribute.
	void Pass();

private:
	// The attribute behind a cached handle while it still resolves, else resolved afresh.
	CDmAttribute* FromAttribute();
	CDmAttribute* ToAttribute();

	DmElementHandle_t m_hFromElement = DMELEMENT_HANDLE_INVALID;
	CUtlSymbolLarge m_FromAttribute;
	int m_nFromIndex = 0;
	DmElementHandle_t m_hToElement = DMELEMENT_HANDLE_INVALID;
	CUtlSymbolLarge m_ToAttribute;
	int m_nToIndex = 0;
	int m_nMode = CHANNEL_MODE_PASS;
	DmElementHandle_t m_hLog = DMELEMENT_HANDLE_INVALID;

	DmAttributeHandle_t m_hFromAttribute = DMATTRIBUTE_HANDLE_INVALID;
	DmAttributeHandle_t m_hToAttribute = DMATTRIBUTE_HANDLE_INVALID;
	DmeTime_t m_CurrentTime = DmeTime_t::InvalidTime();
	DmeTime_t m_RecordStartTime = DmeTime_t::InvalidTime();
};

// Appends every channel holding an attribute that refers to the element (once per referring attribute) and
// answers whether the list is non-empty afterwards. Traversal mode 0 takes every referring attribute, 1 those not
// flagged 0x2000, 2 the owning (0x1000) ones not flagged 0x2000; other modes take none. A valid name filter keeps
// only attributes of that name; bSameFile only channels of the element's file.
bool FindReferencingChannels(CUtlVector<CDmeChannel*>& channels, CDmElement* pElement,
	CUtlSymbolLarge attributeFilter = CUtlSymbolLarge(), bool bSameFile = false, int traversalMode = 0);

// The first channel, in the order of the owning element's referrers, whose to-attribute (which bit 2) or
// from-attribute (which bit 1) is the attribute; null when none.
CDmeChannel* FindChannelForAttribute(CDmAttribute* pAttribute, int which);
