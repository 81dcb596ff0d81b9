// Channels: operators that connect one attribute value (from-element and from-attribute, with an index for arrays)
// to another (to-element, to-attribute, index), passing the value straight through or through an animation log.
#pragma once

#include <datamodel/dmetime.h>
#include <movieobjects/dmeoperator.h>

class CDmeLog;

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
	// attribute is missing. A from-attribute of another value type than the log's gives the channel a new log of its
	// type; a to-attribute gives a channel without a log one of its type.
	CDmAttribute* GetFromAttribute();
	CDmAttribute* GetToAttribute();
	// Points the to-end at an attribute: sets the three to-attributes and caches the handle when it resolves (making
	// the log of its type when the channel has none).
	void SetOutput(CDmElement* pElement, const char* attributeName, int index = 0);
	void SetInput(CDmElement* pElement, const char* attributeName, int index = 0);

	CDmElement* GetFromElement() const;
	CDmElement* GetToElement() const;
	int GetFromIndex() const { return m_nFromIndex; }
	int GetToIndex() const { return m_nToIndex; }
	ChannelMode_t GetMode() const { return static_cast<ChannelMode_t>(m_nMode); }
	void SetMode(ChannelMode_t mode);
	// The log, when "log" holds one.
	CDmeLog* GetLog() const;
	// A new log for the value type of the attribute type (arrays count as their element type) in the channel's file
	// becomes the channel's log; "log" holds no element when the type has no log. The old log is not destroyed.
	void CreateLog(int attributeType);

	// The value at the from-end (the entry at "fromIndex" of an array of T), read through the cached handle first;
	// false and the zero value of T when there is none. GetToValue reads the to-end the same way.
	template <typename T>
	bool GetFromValue(T& out);
	template <typename T>
	bool GetToValue(T& out);

	DmeTime_t GetCurrentTime() const { return m_CurrentTime; }
	void SetCurrentTime(DmeTime_t time) { m_CurrentTime = time; }

	// Copies the from-value (the entry at "fromIndex" of an array) into the to-attribute (its "toIndex" entry),
	// converted by the data model's typed set; nothing when either end is missing or both are one attribute.
	void Pass();
	// Adds a key at the current time holding the from-value to the log's top layer, then plays.
	void Record();
	// Writes the log's value at the current time into the to-attribute; a log without keys and without a default
	// value passes the from-value through instead.
	void Play();
	// Move or scale the key and bookmark times of the log, and those of the "graphCurve" element's edit log and key
	// time arrays when the channel has one.
	void ShiftSampleTimes(DmeTime_t delta);
	void ScaleSampleTimes(float factor);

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
	// The time of the previous recording (unset before the first): when the time moved since, the value the log had
	// there is held before the new key goes in.
	DmeTime_t m_PreviousRecordTime = DmeTime_t::InvalidTime();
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

// Every key value v of the channel's top layer becomes scale * v + offset when that layer is a float layer.
void ScaleAndOffsetChannelValues(CDmeChannel* pChannel, float offset, float scale);
