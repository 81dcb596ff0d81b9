// The log family's elements: factories and type identity, construction of the attributes, the layer list, key
// times, layer creation and copies, and the per-type constants.
#include <movieobjects/dmelog.h>

#include "dmelog_undo.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <plinth0/crc32.h>

#include <cstring>
#include <new>
#include <type_traits>

// --- Factories -------------------------------------------------------------------------------------------------------

IMPLEMENT_ABSTRACT_ELEMENT_FACTORY_LIST(DmeLog, CDmeLog, CDmElement, 1)
IMPLEMENT_ABSTRACT_ELEMENT_FACTORY_LIST(DmeLogLayer, CDmeLogLayer, CDmElement, 1)
IMPLEMENT_ABSTRACT_ELEMENT_FACTORY_LIST(DmeCurveInfo, CDmeCurveInfo, CDmElement, 1)
DEFINE_DME_ELEMENT_CLASS(CDmeLog)
DEFINE_DME_ELEMENT_CLASS(CDmeLogLayer)
DEFINE_DME_ELEMENT_CLASS(CDmeCurveInfo)

#define DME_LOG_FACTORIES(T, word)                                                                                     \
	IMPLEMENT_ELEMENT_FACTORY_LIST(Dme##word##Log, CDmeTypedLog<T>, CDmeLog, 1)                                        \
	IMPLEMENT_ELEMENT_FACTORY_LIST(Dme##word##LogLayer, CDmeTypedLogLayer<T>, CDmeLogLayer, 1)                         \
	IMPLEMENT_ELEMENT_FACTORY_LIST(Dme##word##CurveInfo, CDmeTypedCurveInfo<T>, CDmeCurveInfo, 1)
DME_LOG_VALUE_TYPES(DME_LOG_FACTORIES)
#undef DME_LOG_FACTORIES

// --- Per-type constants ----------------------------------------------------------------------------------------------

template <typename T>
const T& DmeLogZeroValue()
{
	// Built once on the first call and alive until exit, so the references that GetKeyValueAt and
	// GetDefaultValue hand out to it stay valid. Colours, rotations and matrices get a neutral
	// value that is not all zero: opaque black and the two identities.
	static const T s_Zero = [] {
		if constexpr (std::is_same_v<T, Color>)
			return Color(0, 0, 0, 255);
		else if constexpr (std::is_same_v<T, QuaternionStorage>)
			return QuaternionStorage(0.0f, 0.0f, 0.0f, 1.0f);
		else if constexpr (std::is_same_v<T, VMatrix>)
		{
			VMatrix m;
			SetIdentityVMatrix(m);
			return m;
		}
		else if constexpr (std::is_same_v<T, DmeTime_t>)
			return DmeTime_t(0);
		else
			return T{};
	}();
	return s_Zero;
}

const char* DmeLogNameForAttributeType(int attributeType)
{
	// An array attribute is logged by its element type, so a float array and a plain float give
	// the same name. Types without a log end in the default case as null.
	if (IsArrayType(attributeType))
		attributeType = ArrayTypeToValueType(attributeType);
	switch (attributeType)
	{
#define DME_LOG_NAME_CASE(T, word)                                                                                     \
	case DmeLogTypeInfo<T>::VALUE_TYPE: return DmeLogTypeInfo<T>::LOG_NAME;
		DME_LOG_VALUE_TYPES(DME_LOG_NAME_CASE)
#undef DME_LOG_NAME_CASE
	default: return nullptr;
	}
}

namespace
{
// Runs fn with undo recording off and restores the switch afterwards.
template <typename Fn>
void WithoutUndo(Fn&& fn)
{
	// The switch is turned back on only if it was on here, so a nested call, which finds it off,
	// leaves it off for the rest of the outer one.
	const bool bUndo = g_pDataModel->IsUndoEnabled();
	if (bUndo)
		g_pDataModel->SetUndoEnabled(false);
	fn();
	if (bUndo)
		g_pDataModel->SetUndoEnabled(true);
}
} // namespace

CDmeLog* CreateLogForAttributeType(int attributeType, DmFileHandle_t file)
{
	if (IsArrayType(attributeType))
		attributeType = ArrayTypeToValueType(attributeType);
	switch (attributeType)
	{
// The new element is looked up again by its handle and tested with IsA before the cast, so a
// failed creation comes back as null, just like a type that has no log.
#define DME_LOG_CREATE_CASE(T, word)                                                                                   \
	case DmeLogTypeInfo<T>::VALUE_TYPE:                                                                                \
	{                                                                                                                  \
		const DmElementHandle_t h = g_pDataModel->CreateElement(                                                       \
			CDmeTypedLog<T>::GetStaticTypeSymbol(), DmeLogTypeInfo<T>::LOG_NAME, file);                                \
		CDmElement* pElement = g_pDataModel->GetElement(h);                                                            \
		return pElement && pElement->IsA(CDmeTypedLog<T>::GetStaticTypeSymbol()) ? static_cast<CDmeLog*>(pElement)     \
																				  : nullptr;                          \
	}
		DME_LOG_VALUE_TYPES(DME_LOG_CREATE_CASE)
#undef DME_LOG_CREATE_CASE
	default: return nullptr;
	}
}

// --- CDmeLog ---------------------------------------------------------------------------------------------------------

CDmeLog::~CDmeLog()
{
	// Each class of the family makes this call in its own destructor, where "this" still has that
	// class's type and its attribute members still exist.
	DmeReleaseMemberAttributes(this);
}

void CDmeLog::OnConstruction()
{
	CDmElement::OnConstruction();
	// The callback flag lets the log follow changes made directly to these attributes: new entries
	// in "layers" get their owner, and a new "curveinfo" resets the layers' curve types.
	m_Layers.Init(this, "layers", FATTRIB_HAS_CALLBACK | FATTRIB_MUSTCOPY);
	m_CurveInfo.Init(this, "curveinfo", FATTRIB_HAS_CALLBACK | FATTRIB_MUSTCOPY);
}

void CDmeLog::OnAttributeChanged(CDmAttribute* pAttribute)
{
	if (pAttribute == m_CurveInfo.GetAttribute())
		ResetLayerCurveTypes();
}

CDmeLogLayer* CDmeLog::GetLayer(int index) const
{
	// Null has three causes: an index out of range, a handle that no longer resolves, and an
	// element that is not a layer. A valid index can therefore still give null, and callers have
	// to test the result.
	if (!m_Layers.IsValidIndex(index))
		return nullptr;
	CDmElement* pElement = g_pDataModel->GetElement(m_Layers.GetHandle(index));
	return pElement && pElement->IsA(CDmeLogLayer::GetStaticTypeSymbol()) ? static_cast<CDmeLogLayer*>(pElement)
																		  : nullptr;
}

CDmeCurveInfo* CDmeLog::GetCurveInfo() const
{
	CDmElement* pElement = g_pDataModel->GetElement(m_CurveInfo.GetHandle());
	return pElement && pElement->IsA(CDmeCurveInfo::GetStaticTypeSymbol()) ? static_cast<CDmeCurveInfo*>(pElement)
																		   : nullptr;
}

int CDmeLog::GetDefaultCurveType() const
{
	// 0 stands for "no curve type"; GetKeyWithEdges replaces a key's 0 by this default.
	const CDmeCurveInfo* pInfo = GetCurveInfo();
	return pInfo ? pInfo->GetDefaultCurveType() : 0;
}

void CDmeLog::ResetLayerCurveTypes()
{
	const int count = GetNumLayers();
	// The count is taken once and checked again on each turn: layers appended during the loop are
	// not visited, and a list that shrinks ends it early.
	for (int i = 0; i < count && i < GetNumLayers(); ++i)
	{
		CDmeLogLayer* pLayer = GetLayer(i);
		// Curve types stored in a file survive its reading, though "curveinfo" is set during it.
		if (!pLayer || g_pDataModel->IsUnserializing())
			continue;
		pLayer->ResetCurveTypes();
	}
}

// --- CDmeTypedLog<T> -------------------------------------------------------------------------------------------------

template <typename T>
CDmeTypedLog<T>::~CDmeTypedLog()
{
	DmeReleaseMemberAttributes(this);
}

template <typename T>
void CDmeTypedLog<T>::OnConstruction()
{
	// The base goes first because it sets up "layers", which AddNewLayer appends to below.
	CDmeLog::OnConstruction();
	// A new log starts with one layer. One being read from a file gets its layers from there, and
	// a layer added here would be one too many.
	if (!g_pDataModel->IsUnserializing())
		AddNewLayer(false);
	m_UseDefaultValue.InitAndSet(this, "usedefaultvalue", false);
	m_DefaultValue.InitAndSet(this, "defaultvalue", DmeLogZeroValue<T>());
	InitBookmarks();
}

template <typename T>
void CDmeTypedLog<T>::InitBookmarks()
{
	// Four names, so BOOKMARKS may be at most 4. A count of 1 uses the plain name "bookmarks"; a
	// count of 3 gives bookmarksX, bookmarksY and bookmarksZ.
	static const char* const s_Names[] = {"bookmarksX", "bookmarksY", "bookmarksZ", "bookmarksW"};
	if constexpr (DmeLogTypeInfo<T>::BOOKMARKS == 1)
		m_Bookmarks[0].Init(this, "bookmarks");
	else
		for (int i = 0; i < DmeLogTypeInfo<T>::BOOKMARKS; ++i)
			m_Bookmarks[i].Init(this, s_Names[i]);
}

template <typename T>
void CDmeTypedLog<T>::OnAttributeArrayElementAdded(CDmAttribute* pAttribute, int first, int last)
{
	if (pAttribute != m_Layers.GetAttribute())
		return;
	// Both ends are included. Whichever way a layer enters the list, it gets its owner here; a
	// layer holds one owner handle, so adding it to a second log makes that log its owner.
	for (int i = first; i <= last; ++i)
		if (CDmeLogLayer* pLayer = GetLayer(i))
			pLayer->SetOwnerLog(this);
}

template <typename T>
CDmeTypedLogLayer<T>* CDmeTypedLog<T>::GetTypedLayer(int index) const
{
	// AddLayer takes layers of any value type, so the type is tested here on reading, and a layer
	// of another type reads as null.
	CDmeLogLayer* pLayer = GetLayer(index);
	return pLayer && pLayer->IsA(CDmeTypedLogLayer<T>::GetStaticTypeSymbol())
			   ? static_cast<CDmeTypedLogLayer<T>*>(pLayer)
			   : nullptr;
}

template <typename T>
DmeTime_t CDmeTypedLog<T>::GetKeyTime(int index) const
{
	// A log without layers answers with the minimum time, while a top slot that holds no usable
	// layer, or an index out of range, gives the invalid time.
	if (GetNumLayers() == 0)
		return DMETIME_MINTIME;
	const CDmeLogLayer* pTop = GetTopLayer();
	return pTop ? pTop->GetKeyTime(index) : DMETIME_INVALID;
}

template <typename T>
void CDmeTypedLog<T>::SetKeyTime(int index, DmeTime_t time)
{
	if (CDmeLogLayer* pTop = GetTopLayer())
		pTop->SetKeyTime(index, time);
}

template <typename T>
void CDmeTypedLog<T>::ClearTopLayerKeys()
{
	if (CDmeLogLayer* pTop = GetTopLayer())
		pTop->ClearKeys();
}

template <typename T>
void CDmeTypedLog<T>::ResetTopLayerToSingleKey(DmeTime_t time, CDmeChannel* pChannel)
{
	if (CDmeLogLayer* pTop = GetTopLayer())
		pTop->ResetToSingleKey(time, pChannel);
}

template <typename T>
bool CDmeTypedLog<T>::HasSingleValue() const
{
	// Each layer is judged by itself: two layers holding different constants still give true, as
	// does a log without layers. Slots without a usable layer are passed over.
	for (int i = 0; i < GetNumLayers(); ++i)
	{
		const CDmeLogLayer* pLayer = GetLayer(i);
		if (pLayer && !pLayer->HasSingleValue())
			return false;
	}
	return true;
}

template <typename T>
const T& CDmeTypedLog<T>::GetKeyValueAt(int index) const
{
	// The fallback is the type's zero value, not the log's own "defaultvalue".
	const CDmeTypedLogLayer<T>* pTop = GetTypedTopLayer();
	return pTop ? pTop->GetKeyValueAt(index) : DmeLogZeroValue<T>();
}

template <typename T>
CDmeLogLayer* CDmeTypedLog<T>::AddNewLayer(bool noFile)
{
	// The undo step is recorded before the list changes, and it alone stands for the whole
	// addition; the creation and the append below run with recording off so that they add no steps
	// of their own.
	if (g_pDataModel->IsUndoEnabledForElement(this))
		g_pDataModel->AddUndoElement(new CUndoLayerAdded<T>("AddNewLayer", this));
	CDmeTypedLogLayer<T>* pLayer = nullptr;
	WithoutUndo([&] {
		// With noFile the layer belongs to no file; otherwise it joins the log's file. If creation
		// fails, the list stays as it was and the result is null.
		pLayer = noFile ? CreateElement<T>(DmeLogTypeInfo<T>::LOG_NAME, DMFILEID_INVALID) : CreateLayer<T>(this);
		if (!pLayer)
			return;
		// CreateElement sets no owner, so the branch without a file needs this. It comes before
		// the append so that the layer already knows its log when the list reports the change.
		pLayer->SetOwnerLog(this);
		m_Layers.AddToTail(pLayer->GetHandle());
	});
	return pLayer;
}

template <typename T>
CDmeLogLayer* CDmeTypedLog<T>::CreateDetachedLayer()
{
	// The layer can read the log's default value and curve info through its owner, but it is not
	// in "layers", so ResetLayerCurveTypes and the other loops over the list do not reach it.
	CDmeTypedLogLayer<T>* pLayer = CreateElement<T>(DmeLogTypeInfo<T>::LOG_NAME, DMFILEID_INVALID);
	if (pLayer)
		pLayer->SetOwnerLog(this);
	return pLayer;
}

template <typename T>
int CDmeTypedLog<T>::AddLayer(CDmeLogLayer* pLayer)
{
	// A null layer still takes a slot, filled with the invalid handle, and GetLayer answers null
	// for it.
	return m_Layers.AddToTail(pLayer ? pLayer->GetHandle() : DMELEMENT_HANDLE_INVALID);
}

template <typename T>
CDmeCurveInfo* CDmeTypedLog<T>::GetOrCreateCurveInfo()
{
	// Any live element already in the attribute is kept, even a curve info of another value type;
	// a handle that no longer resolves counts as none, and a new info is made.
	if (g_pDataModel->GetElement(m_CurveInfo.GetHandle()))
		return GetCurveInfo();
	const DmElementHandle_t h =
		g_pDataModel->CreateElement(CDmeTypedCurveInfo<T>::GetStaticTypeSymbol(), "curveinfo", GetFileId());
	CDmElement* pElement = g_pDataModel->GetElement(h);
	const bool bOfType = pElement && pElement->IsA(CDmeTypedCurveInfo<T>::GetStaticTypeSymbol());
	// Going through SetCurveInfo gives the existing keys their curve types at once. A failed
	// creation stores the invalid handle, and the result is null.
	SetCurveInfo(bOfType ? static_cast<CDmeCurveInfo*>(pElement) : nullptr);
	return GetCurveInfo();
}

template <typename T>
void CDmeTypedLog<T>::SetCurveInfo(CDmeCurveInfo* pCurveInfo)
{
	m_CurveInfo.Set(pCurveInfo ? pCurveInfo->GetHandle() : DMELEMENT_HANDLE_INVALID);
	// The attribute's callback leads to the same reset. Running it twice does no more than once,
	// since each pass rebuilds the lists from nothing.
	ResetLayerCurveTypes();
}

// --- CDmeLogLayer ----------------------------------------------------------------------------------------------------

CDmeLogLayer::~CDmeLogLayer()
{
	DmeReleaseMemberAttributes(this);
}

void CDmeLogLayer::OnConstruction()
{
	CDmElement::OnConstruction();
	// These four are plain members, not named attributes like the arrays below. The owner is
	// filled in later by SetOwnerLog, for a listed layer when it enters its log's list.
	m_hOwnerLog = DMELEMENT_HANDLE_INVALID;
	m_nLastKey = 0;
	m_bLeftInfinite = false;
	m_bRightInfinite = false;
	m_times.Init(this, "times");
	m_curvetypes.Init(this, "curvetypes");
}

CDmeLog* CDmeLogLayer::GetOwnerLog() const
{
	CDmElement* pElement = g_pDataModel->GetElement(m_hOwnerLog);
	// The cast has no type test; it rests on SetOwnerLog taking the handle from a CDmeLog.
	return pElement ? static_cast<CDmeLog*>(pElement) : nullptr;
}

DmeTime_t CDmeLogLayer::GetKeyTime(int index) const
{
	return m_times.IsValidIndex(index) ? m_times[index] : DMETIME_INVALID;
}

void CDmeLogLayer::SetKeyTime(int index, DmeTime_t time)
{
	// Only the time changes: the key keeps its index, value and curve type, and nothing is sorted
	// again. The new time has to lie between its neighbours, because GetBeginTime and GetEndTime
	// simply take the first and last entries.
	m_times.Set(index, time);
}

DmeTime_t CDmeLogLayer::GetBeginTime() const
{
	// The flag wins over the keys, even when there are none. With keys at 10 and 20 and only this
	// flag set, the layer runs from the minimum time to 20.
	if (m_bLeftInfinite)
		return DMETIME_MINTIME;
	return m_times.Count() ? m_times[0] : DMETIME_INVALID;
}

DmeTime_t CDmeLogLayer::GetEndTime() const
{
	if (m_bRightInfinite)
		return DMETIME_MAXTIME;
	return m_times.Count() ? m_times[m_times.Count() - 1] : DMETIME_INVALID;
}

bool CDmeLogLayer::IsUsingCurveTypes() const
{
	// The owner's curve info decides, not whether "curvetypes" has entries, so a layer without an
	// owner does not use curve types.
	const CDmeLog* pOwner = GetOwnerLog();
	return pOwner && pOwner->GetCurveInfo();
}

int CDmeLogLayer::GetKeyCurveType(int index) const
{
	return m_curvetypes.IsValidIndex(index) ? m_curvetypes[index] : 0;
}

void CDmeLogLayer::SetKeyCurveType(int index, int curveType)
{
	m_curvetypes.Set(index, curveType);
}

int CDmeLogLayer::GetDefaultCurveType() const
{
	const CDmeLog* pOwner = GetOwnerLog();
	return pOwner ? pOwner->GetDefaultCurveType() : 0;
}

void CDmeLogLayer::ResetCurveTypes()
{
	// Types set on single keys are lost here. The list ends up either empty, when the log has no
	// curve info, or exactly as long as "times": three keys and a default of 5 give 5, 5, 5.
	m_curvetypes.RemoveAll();
	const CDmeLog* pOwner = GetOwnerLog();
	if (!pOwner || !pOwner->GetCurveInfo())
		return;
	const int count = m_times.Count();
	m_curvetypes.EnsureCapacity(count);
	for (int i = 0; i < count; ++i)
		m_curvetypes.AddToTail(pOwner->GetDefaultCurveType());
}

void CDmeLogLayer::ResetCurveTypes(bool bCurves, int curveType)
{
	// Unlike the form without arguments, this one asks no owner: the caller decides whether there
	// are curve types and which one, so it also works on a layer that has no log.
	m_curvetypes.RemoveAll();
	if (!bCurves)
		return;
	const int count = m_times.Count();
	m_curvetypes.EnsureCapacity(count);
	for (int i = 0; i < count; ++i)
		m_curvetypes.AddToTail(curveType);
}

// --- CDmeTypedLogLayer<T> --------------------------------------------------------------------------------------------

template <typename T>
CDmeTypedLogLayer<T>::~CDmeTypedLogLayer()
{
	DmeReleaseMemberAttributes(this);
}

template <typename T>
void CDmeTypedLogLayer<T>::OnConstruction()
{
	CDmeLogLayer::OnConstruction();
	m_values.Init(this, "values");
	// Told of its changes so that a read cursor never outlives the block it was made on.
	m_compressed.Init(this, "compressed", FATTRIB_USERDEFINED | FATTRIB_HAS_CALLBACK);
}

template <typename T>
void CDmeTypedLogLayer<T>::OnAttributeChanged(CDmAttribute* pAttribute)
{
	// CopyLayer's Set of the block ends up here as well, so the copy starts with a fresh cursor
	// instead of taking over the source's.
	if (pAttribute == m_compressed.GetAttribute())
		m_CompressedCursor = DmeLogCompressedCursor_t();
	CDmeLogLayer::OnAttributeChanged(pAttribute);
}

template <typename T>
CDmeTypedLog<T>* CDmeTypedLogLayer<T>::GetTypedOwnerLog() const
{
	CDmeLog* pOwner = GetOwnerLog();
	return pOwner && pOwner->IsA(CDmeTypedLog<T>::GetStaticTypeSymbol()) ? static_cast<CDmeTypedLog<T>*>(pOwner)
																		 : nullptr;
}

template <typename T>
void CDmeTypedLogLayer<T>::SetOwnerLog(CDmeLog* pLog)
{
	m_hOwnerLog = pLog ? pLog->GetHandle() : DMELEMENT_HANDLE_INVALID;
}

template <typename T>
const T& CDmeTypedLogLayer<T>::GetDefaultValue() const
{
	// The log's default counts only if the log has this layer's value type and its
	// "usedefaultvalue" is on; in every other case the type's zero value is used.
	const CDmeTypedLog<T>* pLog = GetTypedOwnerLog();
	return pLog && pLog->IsUsingDefaultValue() ? pLog->GetDefaultValue() : DmeLogZeroValue<T>();
}

template <typename T>
void CDmeTypedLogLayer<T>::CopyLayer(const CDmeLogLayer* pOther)
{
	// Nothing is converted: null, a layer of another value type and the layer itself leave this
	// one unchanged.
	if (!pOther || !pOther->IsA(CDmeTypedLogLayer<T>::GetStaticTypeSymbol()) || pOther == this)
		return;
	const auto* pSource = static_cast<const CDmeTypedLogLayer<T>*>(pOther);
	// Arrays, flags and compressed block are taken over together and as they are, without
	// unpacking, so that they still belong to each other. The owner is not copied: the layer stays
	// with its own log.
	m_times.CopyArray(pSource->m_times.Base(), pSource->m_times.Count());
	m_nLastKey = pSource->m_nLastKey;
	m_bLeftInfinite = pSource->m_bLeftInfinite;
	m_bRightInfinite = pSource->m_bRightInfinite;
	m_values.CopyArray(pSource->m_values.Base(), pSource->m_values.Count());
	m_curvetypes.CopyArray(pSource->m_curvetypes.Base(), pSource->m_curvetypes.Count());
	m_compressed.Set(pSource->m_compressed.Get());
}

template <typename T>
void CDmeTypedLogLayer<T>::ClearKeys()
{
	// The layer leaves its compressed form first, while its arrays are still whole. The three
	// arrays share one index and so are emptied together; the infinite flags keep their state.
	Decompress();
	m_times.RemoveAll();
	m_values.RemoveAll();
	m_curvetypes.RemoveAll();
	m_nLastKey = 0;
}

template <typename T>
void CDmeTypedLogLayer<T>::ResetToSingleKey(DmeTime_t time, CDmeChannel* pChannel)
{
	// The value is copied out before ClearKeys, which would leave nothing to read. A layer with
	// values keeps what it had at this time; one without takes the channel's current value.
	const T value = m_values.Count() > 0 ? T(GetValue(time)) : ReadChannelValue<T>(pChannel);
	ClearKeys();
	SetKey(time, value, 0, true);
}

// The hash runs over the arrays as they lie in memory: the value widths are the types' own sizes.
#define DME_LOG_CHECK_SIZE(T, word) static_assert(sizeof(T) == DmeLogTypeInfo<T>::VALUE_SIZE);
DME_LOG_VALUE_TYPES(DME_LOG_CHECK_SIZE)
#undef DME_LOG_CHECK_SIZE

template <typename T>
uint32 CDmeTypedLogLayer<T>::ComputeKeyHash() const
{
	// Times go in first, then values, as raw bytes, so 0.0 and -0.0 hash differently although they
	// compare equal. Curve types, infinite flags and the compressed block do not count.
	CRC32_t crc;
	CRC32_Init(&crc);
	CRC32_ProcessBuffer(&crc, m_times.Base(), m_times.Count() * static_cast<int>(sizeof(DmeTime_t)));
	CRC32_ProcessBuffer(&crc, m_values.Base(), m_values.Count() * static_cast<int>(sizeof(T)));
	CRC32_Final(&crc);
	return crc;
}

// --- Typed values ----------------------------------------------------------------------------------------------------

TypedAttributeValue::TypedAttributeValue(int typeId) : m_nType(typeId)
{
	// InitStorage constructs nothing for plain types such as int or float; the cleared bytes are
	// what makes them start at zero.
	memset(m_Storage, 0, sizeof(m_Storage));
	InitStorage();
}

void TypedAttributeValue::SetType(int typeId)
{
	// The order matters: freeing goes by m_nType, so it has to run while that still names the old
	// type.
	FreeStorage();
	m_nType = typeId;
	InitStorage();
}

namespace
{
template <typename V>
struct ArrayStorageOps
{
	static void Init(void* p) { new (p) CUtlVector<V>(); }
	static void Free(void* p)
	{
		auto* pVector = static_cast<CUtlVector<V>*>(p);
		// An empty vector is built again at once, so the storage holds a live object after freeing
		// too, and a second Free finds something valid to destroy. InitStorage may construct over
		// it, as an empty vector owns no memory.
		pVector->~CUtlVector<V>();
		new (p) CUtlVector<V>();
	}
};

// Calls Op<V> for the element type V of an array type id; false for other ids.
template <template <typename> class Op>
bool ForArrayType(int typeId, void* p, bool init)
{
	// Turns the type id known at run time into the template argument Op needs. An array type
	// without a case here would be neither constructed nor freed.
	switch (typeId)
	{
#define DME_ARRAY_CASE(V)                                                                                              \
	case CDmAttributeInfo<V>::ARRAY_TYPE: init ? Op<V>::Init(p) : Op<V>::Free(p); return true;
		DME_ARRAY_CASE(DmElementHandle_t)
		DME_ARRAY_CASE(int)
		DME_ARRAY_CASE(float)
		DME_ARRAY_CASE(bool)
		DME_ARRAY_CASE(CUtlSymbolLarge)
		DME_ARRAY_CASE(CUtlBinaryBlock)
		DME_ARRAY_CASE(DmeTime_t)
		DME_ARRAY_CASE(Color)
		DME_ARRAY_CASE(Vec2D<float>)
		DME_ARRAY_CASE(Vec3D<float>)
		DME_ARRAY_CASE(Vec4D<float>)
		DME_ARRAY_CASE(QAngle)
		DME_ARRAY_CASE(QuaternionStorage)
		DME_ARRAY_CASE(VMatrix)
		DME_ARRAY_CASE(uint64)
		DME_ARRAY_CASE(uint8)
#undef DME_ARRAY_CASE
	default: return false;
	}
}
} // namespace

void TypedAttributeValue::InitStorage()
{
	switch (m_nType)
	{
	case AT_STRING: new (m_Storage) CUtlSymbolLarge(); return;
	case AT_VOID: new (m_Storage) CUtlBinaryBlock(); return;
	// These starting values differ from DmeLogZeroValue: a time begins as invalid rather than 0,
	// and a colour as transparent rather than opaque black.
	case AT_TIME: new (m_Storage) DmeTime_t(DMETIME_INVALID); return;
	case AT_COLOR: new (m_Storage) Color(0, 0, 0, 0); return;
	default: ForArrayType<ArrayStorageOps>(m_nType, m_Storage, true); return;
	}
}

void TypedAttributeValue::FreeStorage()
{
	if (m_nType == AT_VOID)
	{
		As<CUtlBinaryBlock>().~CUtlBinaryBlock();
		new (m_Storage) CUtlBinaryBlock();
		return;
	}
	// Blocks of a binary array are freed last to first before the vector itself.
	if (m_nType == AT_VOID_ARRAY)
	{
		auto& blocks = As<CUtlVector<CUtlBinaryBlock>>();
		for (int i = blocks.Count() - 1; i >= 0; --i)
			blocks[i].Set(nullptr, 0);
	}
	// For single values such as strings, times and numbers no case matches, and nothing is done.
	ForArrayType<ArrayStorageOps>(m_nType, m_Storage, false);
}

// --- Layer creation --------------------------------------------------------------------------------------------------

template <typename T>
CDmeTypedLogLayer<T>* CreateElement(const char* name, DmFileHandle_t file, const DmElementId_t* pId)
{
	// The layer made here has no owner and is in no log's list; both are left to the caller. Null
	// means that creation failed or gave an element of another type.
	const DmElementHandle_t h =
		g_pDataModel->CreateElement(CDmeTypedLogLayer<T>::GetStaticTypeSymbol(), name, file, pId);
	CDmElement* pElement = g_pDataModel->GetElement(h);
	return pElement && pElement->IsA(CDmeTypedLogLayer<T>::GetStaticTypeSymbol())
			   ? static_cast<CDmeTypedLogLayer<T>*>(pElement)
			   : nullptr;
}

template <typename T>
CDmeTypedLogLayer<T>* CreateLayer(CDmeTypedLog<T>* pOwnerLog)
{
	// A null log is allowed: the layer then belongs to no file and has no owner. Even with a log,
	// it is not added to the log's list.
	CDmeTypedLogLayer<T>* pLayer =
		CreateElement<T>(DmeLogTypeInfo<T>::LOG_NAME, pOwnerLog ? pOwnerLog->GetFileId() : DMFILEID_INVALID);
	if (pLayer && pOwnerLog)
		pLayer->SetOwnerLog(pOwnerLog);
	return pLayer;
}

// --- Curve infos -----------------------------------------------------------------------------------------------------

CDmeCurveInfo::~CDmeCurveInfo()
{
	DmeReleaseMemberAttributes(this);
}

void CDmeCurveInfo::OnConstruction()
{
	CDmElement::OnConstruction();
	m_DefaultCurveType.Init(this, "defaultCurveType");
	// For float logs these bounds clamp the curve between keys, so with the starting range of 0 to
	// 1 a segment that reaches 2.0 reads as 1.0 until "maxvalue" is raised.
	m_MinValue.InitAndSet(this, "minvalue", 0.0f);
	m_MaxValue.InitAndSet(this, "maxvalue", 1.0f);
}

template <typename T>
CDmeTypedCurveInfo<T>::~CDmeTypedCurveInfo()
{
	DmeReleaseMemberAttributes(this);
}

template <typename T>
void CDmeTypedCurveInfo<T>::OnConstruction()
{
	CDmeCurveInfo::OnConstruction();
	AddEdgeInfoAttributes();
}

template <typename T>
void CDmeTypedCurveInfo<T>::AddEdgeInfoAttributes()
{
	// While this is off, GetEdgeValue gives all zeros for both edges. Once on, an active edge
	// gives its own value and an inactive one "defaultEdgeZeroValue".
	m_UseEdgeInfo.InitAndSet(this, "useEdgeInfo", false);
	m_DefaultEdgeZeroValue.InitAndSet(this, "defaultEdgeZeroValue", DmeLogZeroValue<T>());
	// 0 means that no time is set: the right edge key then sits one tick after the last key, at
	// 501 for a last key at 500. Any other value is the edge's own time, past which the keys are
	// no longer read.
	m_RightEdgeTime.InitAndSet(this, "rightEdgeTime", DmeTime_t(0));
	m_bEdgeActive[0].InitAndSet(this, "leftEdgeActive", false);
	m_EdgeValue[0].InitAndSet(this, "leftEdgeValue", DmeLogZeroValue<T>());
	// As with keys, an edge curve type of 0 falls back to the info's default curve type. Index 0
	// is the left edge and index 1 the right one throughout.
	m_EdgeCurveType[0].InitAndSet(this, "leftEdgeCurveType", 0);
	m_bEdgeActive[1].InitAndSet(this, "rightEdgeActive", false);
	m_EdgeValue[1].InitAndSet(this, "rightEdgeValue", DmeLogZeroValue<T>());
	m_EdgeCurveType[1].InitAndSet(this, "rightEdgeCurveType", 0);
}

template <typename T>
void CDmeTypedCurveInfo<T>::SetEdgeInfo(int edge, bool active, const T& value, int curveType)
{
	// Keeps the index inside the two-entry arrays by its lowest bit: 2 becomes the left edge, 3
	// and -1 the right one.
	edge &= 1;
	m_bEdgeActive[edge].Set(active);
	m_EdgeValue[edge].Set(value);
	m_EdgeCurveType[edge].Set(curveType);
}

template <typename T>
void CDmeTypedCurveInfo<T>::GetEdgeInfo(int edge, bool& active, T& value, int& curveType) const
{
	edge &= 1;
	active = m_bEdgeActive[edge];
	value = m_EdgeValue[edge];
	curveType = m_EdgeCurveType[edge];
}

// The template bodies live in this source file, so other files can link to them only through these
// explicit instantiations. They stand at the end because a class instantiation covers just the
// members defined before it.
#define INSTANTIATE(T)                                                                                                 \
	template const T& DmeLogZeroValue<T>();                                                                            \
	template class CDmeTypedLog<T>;                                                                                    \
	template class CDmeTypedLogLayer<T>;                                                                               \
	template class CDmeTypedCurveInfo<T>;                                                                              \
	template CDmeTypedLogLayer<T>* CreateElement<T>(const char*, DmFileHandle_t, const DmElementId_t*);               \
	template CDmeTypedLogLayer<T>* CreateLayer<T>(CDmeTypedLog<T>*);
DME_LOG_FOR_EACH_TYPE(INSTANTIATE)
#undef INSTANTIATE
