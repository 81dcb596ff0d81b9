// What the element update steps share: interned names, typed reads of attributes by name, element creation, the
// control-group factory, the channel and channels-clip look-ups, the single log layer and the stereo split.
// Internal to dmserializers.
#pragma once

#include <datamodel/dmattributetypes.h>

#include <atomic>

class CDmElement;
class CDmAttribute;

// A type or attribute name interned through the data model once, on first use, and kept for the process.
class CDmInternedName
{
public:
	constexpr explicit CDmInternedName(const char* text) : m_pText(text) {}
	CUtlSymbolLarge Get() const;
	const char* Text() const { return m_pText; }

private:
	const char* m_pText;
	mutable std::atomic<const char*> m_pStored{nullptr};
};

// The element's type symbol is exactly that of the name (no inheritance).
bool IsElementType(const CDmElement* pElement, const CDmInternedName& type);

// The pass mark: bit 0 of the user flag word, the visit mark of the update walk.
bool GetPassMark(const CDmElement* pElement);
void SetPassMark(CDmElement* pElement, bool bMark);
// The new element takes pFrom's pass mark (nothing when either is null).
void CopyPassMark(CDmElement* pElement, const CDmElement* pFrom);

// Typed reads by name. Missing attribute: the default. Attribute of another type: the type-mismatch message and the
// type's zero value. int, float, bool and time convert among one another as the attribute's own reads do; a
// quaternion also reads from a qangle.
int ReadInt(const CDmElement* pElement, const char* name, int defaultValue = 0);
float ReadFloat(const CDmElement* pElement, const char* name, float defaultValue = 0.0f);
bool ReadBool(const CDmElement* pElement, const char* name, bool defaultValue = false);
DmeTime_t ReadTime(const CDmElement* pElement, const char* name, DmeTime_t defaultValue = DmeTime_t(0));
Vec3D<float> ReadVector3(const CDmElement* pElement, const char* name, const Vec3D<float>& defaultValue = {});
QuaternionStorage ReadQuaternion(const CDmElement* pElement, const char* name,
	const QuaternionStorage& defaultValue = QuaternionStorage(0, 0, 0, 1));
DmElementHandle_t ReadHandle(const CDmElement* pElement, const char* name);
// Arrays: empty when missing or of another type (the latter with the message). Valid until the element changes.
const CUtlVector<float>& ReadFloatArray(const CDmElement* pElement, const char* name);
const CUtlVector<DmeTime_t>& ReadTimeArray(const CDmElement* pElement, const char* name);
// The text of a string attribute; null when missing, "" (with the message) for another type.
const char* ReadString(const CDmElement* pElement, const char* name);
// The valid element an element attribute refers to, or null.
CDmElement* ReadElement(const CDmElement* pElement, const char* name);
// The element a handle resolves to when it is a valid element, or null.
CDmElement* ResolveElement(DmElementHandle_t handle);

// A new element of the type and name in the file, with a new id (or the given one); null when none was made.
CDmElement* CreateDmElement(const char* typeName, const char* name, DmFileHandle_t file,
	const DmElementId_t* pId = nullptr);

// Attribute writes that create the attribute with the given type when it is missing, then set through the typed set.
CDmAttribute* FindOrAddAttribute(CDmElement* pElement, const char* name, int typeId);
// Appends to an element array, creating it when missing (entries of any type); false when the attribute exists
// with another type.
bool AppendToElementArray(CDmElement* pElement, const char* name, CDmElement* pValue);
// Appends to an element array, creating it with entries of the base element type when missing; nothing when the
// attribute exists with another type.
void AppendToTypedElementArray(CDmElement* pOwner, const char* name, CDmElement* pValue);
// The index of the first entry from index first on of the element array that holds the value; -1 when there is none
// or the attribute is no element array.
int FindFirstArrayEntry(CDmAttribute* pArray, DmElementHandle_t value, int first = 0);
// Removes the first entry holding the element from the element array, when both exist.
void RemoveFromElementArray(CDmElement* pElement, const char* name, const CDmElement* pValue);
void RemoveFromElementArray(CDmElement* pElement, const char* name, DmElementHandle_t value);
// The attribute exists and is an element array.
bool IsElementArray(const CDmAttribute* pAttr);
// A copy of the handles of an element array (empty when the element or the array is missing, or of another type).
CUtlVector<DmElementHandle_t> CopyElementArray(const CDmElement* pElement, const char* name);

// A DmeControlGroup named name in the parent's file with the parent's pass mark, appended to the parent's
// "children" when the parent is a control group.
CDmElement* CreateControlGroup(const char* name, CDmElement* pParent);

enum EChannelSide
{
	CHANNEL_FROM,
	CHANNEL_TO,
};
// The first DmeChannel whose "fromElement"/"toElement" refers to the element and whose "fromAttribute"/
// "toAttribute" names the attribute exactly.
CDmElement* FindReferringChannel(CDmElement* pElement, const char* attributeName, EChannelSide side);
// The first DmeChannelsClip that lists the channel in its "channels".
CDmElement* FindChannelsClip(CDmElement* pChannel);
// As FindChannelsClip, but only a clip the root reaches.
CDmElement* FindChannelsClipUnderRoot(CDmElement* pRoot, CDmElement* pChannel);
// The one layer of the channel's log, or null (no log, or not exactly one layer).
CDmElement* GetSingleLogLayer(CDmElement* pChannel);

// Wires a new channel: the layer joins the log's "layers", the channel takes the log, the mode and both ends, and
// joins the clip's "channels".
void ConnectChannel(CDmElement* pChannel, CDmElement* pLog, CDmElement* pLayer, CDmElement* pClip, int mode,
	const CDmElement* pFrom, const char* fromAttribute, const CDmElement* pTo, const char* toAttribute);

// Splits a value and its balance into left and right values around the neutral value.
void StereoSplit(float value, float balance, float neutral, float* pLeft, float* pRight);

// Appends the owners of the attributes that refer to the element, in the order of its reference list: only owners
// that are elements, whose attribute has the name (any name for the null symbol), in the element's file when
// bSameFile is set, and whose attribute passes the traversal kind. True when out holds an element afterwards.
bool FindReferringElements(CUtlVector<CDmElement*>& out, const CDmElement* pElement, CUtlSymbolLarge name,
	bool bSameFile, int traversal);
// The same with a name given as text (null: any name).
bool FindReferringElements(CUtlVector<CDmElement*>& out, const CDmElement* pElement, const char* name,
	bool bSameFile, int traversal);
