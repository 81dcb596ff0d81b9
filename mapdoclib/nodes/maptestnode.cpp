// The test node and its struct: one tool attribute of each kind the concrete attribute templates carry.
#include <mapdoclib/nodes/maptestnode.h>

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <plinth0/strtools_text.h>
#include <toolattributes/concretetoolattrs.h>
#include <toolattributes/toolattrtable.h>

// Builds the tool attribute tables of a test map node and of the struct embedded in it, and
// registers the node's class. Each table function holds its attributes as function-local statics,
// describes them once on the first call, and on every call appends pointers to those same objects
// to the caller's list. The attributes are shared by all instances and reach a particular object
// through small accessor lambdas that take it as an argument. The node's table puts the base class
// attributes first and its own after them.
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapTestNode, CMapTestNode, CMapNode, 0)

namespace
{
constexpr const char kTestNodeHelpContext[] = "dravik_embedded_properties";

const ToolAttrEnumRow_t s_EnumRows[] = {
	{MAPTESTNODE_SINGLE_HULL, "SingleHull", "Single Hull", ""},
	{MAPTESTNODE_HULL_PER_MESH, "HullPerMesh", "Hull Per Mesh", ""},
	{MAPTESTNODE_HULL_PER_ELEMENT, "HullPerElement", "Hull Per Element", ""},
};

// The choices of every element of the integer choice array, an owner hook that its elements take from the array.
void GetIntChoiceArrayChoices(CMapTestNode*, CUtlVector<ToolAttrChoice_t<int32>>* out)
{
	static const char* const s_Labels[] = {"Choice A", "Choice B", "Choice C"};
	for (int i = 0; i < 3; ++i)
	{
		// The reference points into the vector's storage, so it is good only until the next
		// AddToTail, which may move the elements. Entries are appended, so whatever the list held
		// before stays in front.
		ToolAttrChoice_t<int32>& choice = (*out)[out->AddToTail()];
		// The value is the label's index: the third pass stores 2 with "Choice C". The loop bound
		// and the label array have to change together.
		choice.m_Value = i;
		choice.m_sLabel = s_Labels[i];
	}
}

// Fills in the texts of an attribute that already has its name, and returns the same attribute so
// that a range, metadata or an editor setting can be chained onto the call.
template <typename Attr>
Attr& Describe(Attr& attribute, const char* owner, const char* displayName, const char* description)
{
	// The attribute's own name is passed back in, so only the owner and help context are new here.
	attribute.SetNames(attribute.m_Name.Get(), owner, kTestNodeHelpContext);
	attribute.m_DisplayName = displayName;
	// A null description leaves the attribute's description as it was constructed.
	if (description)
		attribute.m_Description = description;
	return attribute;
}

// The getters made by STRUCT_GET_SET pass their member through this overload set. Most types come
// back as a copy; a CUtlString picks the non-template overload below.
template <typename T>
T ToolAttrGetFor(const T& value)
{
	return value;
}
inline const char* ToolAttrGetFor(const CUtlString& value)
{
	// A string without a buffer reads as empty text, so a getter never hands out null.
	return value.Get() ? value.Get() : "";
}
// For values that are read and written whole, through a getter and a setter.
template <typename T>
using StructGetSet_t = CConcreteToolAttrGetSet<T, CMapDocTestStruct>;
// For containers and structs edited in place: the accessors return references to the member itself
// instead of copies.
template <typename T>
using StructModify_t = CConcreteToolAttrGetForModify<T, CMapDocTestStruct>;
template <typename T>
using NodeModify_t = CConcreteToolAttrGetForModify<T, CMapTestNode>;

// The variable's name is pasted from "s_" and the member, so m_Str gives s_m_Str, the name the
// set-up code uses. The lambdas capture nothing and get the object as their argument.
#define STRUCT_GET_SET(T, name, member)                                                                                \
	StructGetSet_t<T> s_##member(                                                                                      \
		name, [](CMapDocTestStruct* s) -> typename StructGetSet_t<T>::Access_t::Got_t { return ToolAttrGetFor(s->member); }, \
		[](CMapDocTestStruct* s, typename StructGetSet_t<T>::Access_t::Set_t v) { s->member = v; })
#define STRUCT_MODIFY(T, name, member)                                                                                 \
	StructModify_t<T> s_##member(                                                                                      \
		name, [](CMapDocTestStruct* s) -> const T& { return s->member; },                                              \
		[](CMapDocTestStruct* s) -> T& { return s->member; })
#define NODE_MODIFY(T, name, member)                                                                                   \
	NodeModify_t<T> s_##member(                                                                                        \
		name, [](CMapTestNode* n) -> const T& { return n->member; }, [](CMapTestNode* n) -> T& { return n->member; })

} // namespace

// The count is taken from the array itself, so a row added to s_EnumRows is reported without
// another change. The rows are static, so the returned pointer stays valid.
const ToolAttrEnumRow_t* ToolAttrEnumDesc<MapTestNodeEnum_t>::Rows(int* count)
{
	*count = static_cast<int>(sizeof(s_EnumRows) / sizeof(s_EnumRows[0]));
	return s_EnumRows;
}

// --- CMapDocTestStruct ------------------------------------------------------------------------------------------------

IToolAttr_Table* CMapDocTestStruct::GetToolAttrTable() const
{
	return CDefaultToolAttrTableForStruct<CMapDocTestStruct>::Get();
}

void CMapDocTestStruct::GetAttributeTable(CUtlVector<IBaseToolAttr*>* out)
{
	constexpr const char* kOwner = "CMapDocTestStruct";
	static STRUCT_GET_SET(CUtlString, "str", m_Str);
	static STRUCT_GET_SET(int32, "int", m_Int);
	static STRUCT_GET_SET(int32, "intChoices", m_IntChoices);
	static STRUCT_GET_SET(float, "float", m_Float);
	static STRUCT_GET_SET(Range_t, "range", m_Range);
	static STRUCT_GET_SET(CUtlString, "materialName", m_MaterialName);
	static STRUCT_GET_SET(CUtlString, "entityName", m_EntityName);
	static STRUCT_GET_SET(MapTestNodeEnum_t, "test_enum", m_TestEnum);
	static STRUCT_MODIFY(CUtlVector<int32>, "IntArray", m_IntArray);
	static STRUCT_MODIFY(CUtlVector<MapTestNodeEnum_t>, "enum_array", m_EnumArray);
	// Initialising a static runs the lambda once, on the first call, after the attributes above it
	// are constructed. Later calls go straight to the list below.
	static const bool s_bSetUp = [] {
		Describe(s_m_Str, kOwner, "String", "help text for String");
		Describe(s_m_Int, kOwner, "Integer", "help text for Integer").SetIntRange(3, 64, 0);
		Describe(s_m_IntChoices, kOwner, "Integer", "help text for Integer choices");
		// These choices are fixed on the attribute, while the node's IntChoiceArray gets the same
		// labels and values from a callback.
		s_m_IntChoices.AddChoice("Choice A", 0, "");
		s_m_IntChoices.AddChoice("Choice B", 1, "");
		s_m_IntChoices.AddChoice("Choice C", 2, "");
		Describe(s_m_Float, kOwner, "Radius", "help text for Float").SetFloatRange(1.0f, 256.0f, 0.0f);
		Describe(s_m_Range, kOwner, "Range", nullptr).AppendMetadataValue("serialization_disabled", true);
		Describe(s_m_MaterialName, kOwner, "Material Name", "help text for material name");
		s_m_MaterialName.m_nEditorKind = TOOLATTR_EDITOR_RESOURCE;
		s_m_MaterialName.m_EditorParam = "zmat";
		Describe(s_m_EntityName, kOwner, "Lighting Origin", nullptr).AppendMetadataValue("fgd_type", int32(1));
		Describe(s_m_TestEnum, kOwner, "Test Enum", "help text for Test Enum!");
		Describe(s_m_IntArray, kOwner, "Array of Int", "help text for Array of Int!");
		Describe(s_m_EnumArray, kOwner, "Array of Enum", "help text for Array of Enum!");
		// A default-made struct's values are the defaults.
		CMapDocTestStruct record;
		// Stands for the local record as if it were an edited object. It points at a local
		// variable, so it must not be used after the lambda returns.
		HToolAttrTableInstance instance;
		instance.m_pszTypeName = ToolAttrTypeName();
		instance.m_nTypeToken = ToolAttrTypeToken(ToolAttrTypeName());
		instance.m_pObject = &record;
		instance.m_pTable = CDefaultToolAttrTableForStruct<CMapDocTestStruct>::Get();
		IBaseToolAttr* all[] = {&s_m_Str, &s_m_Int, &s_m_IntChoices, &s_m_Float, &s_m_Range, &s_m_MaterialName,
			&s_m_EntityName, &s_m_TestEnum, &s_m_IntArray, &s_m_EnumArray};
		for (IBaseToolAttr* attribute : all)
			attribute->CaptureDefaultValue(instance);
		return true;
	}();
	(void)s_bSetUp;
	// This order is the order in the table. A new attribute has to join both arrays: missing from
	// the one above it gets no captured default, missing from this one it never reaches the
	// caller.
	IBaseToolAttr* all[] = {&s_m_Str, &s_m_Int, &s_m_IntChoices, &s_m_Float, &s_m_Range, &s_m_MaterialName,
		&s_m_EntityName, &s_m_TestEnum, &s_m_IntArray, &s_m_EnumArray};
	for (IBaseToolAttr* attribute : all)
		out->AddToTail(attribute);
}

// --- CMapTestNode -----------------------------------------------------------------------------------------------------

const CMapClassInfo& CMapTestNode::GetClassInfo()
{
	static const CMapClassInfo s_Info("CMapTestNode", "CMapNode", &CreateMapNodeOfType<CMapTestNode>);
	return s_Info;
}

// Registration is handed the function, not the info, because the info is a local static that is
// built when the function is first called.
static CMapClassRegistration s_TestNodeRegistration(&CMapTestNode::GetClassInfo);

// Compares with this class's own name only, ignoring case; null and a base name such as "CMapNode"
// both give false.
bool CMapTestNode::IsKindOfMapClassByName(const char* className) const
{
	return className && Z_stricmp_fast(className, "CMapTestNode") == 0;
}

void CMapTestNode::GetAttributeTable(CUtlVector<IBaseToolAttr*>* out)
{
	GetAttributeTable_CMapNode(out);
	GetAttributeTable_CMapTestNode(out);
}

void CMapTestNode::GetAttributeTable_CMapTestNode(CUtlVector<IBaseToolAttr*>* out)
{
	constexpr const char* kOwner = "CMapTestNode";
	// The colour goes through the node's render colour methods, not a member reference. The getter
	// needs a local because GetRenderColor writes to an out parameter.
	static CConcreteToolAttrGetSet<Color, CMapTestNode> s_TintColor(
		"tintColor",
		[](CMapTestNode* n) {
			Color c;
			n->GetRenderColor(&c);
			return c;
		},
		[](CMapTestNode* n, const Color& c) { n->SetRenderColor(c); });
	static NODE_MODIFY(CPiecewiseCurve, "curve", m_Curve);
	static NODE_MODIFY(CUtlVector<int32>, "IntArray", m_IntArray);
	static NODE_MODIFY(CUtlVector<MapTestNodeEnum_t>, "EnumArray", m_EnumArray);
	static NODE_MODIFY(CUtlVector<int32>, "IntChoiceArray", m_IntChoiceArray);
	static NODE_MODIFY(CUtlVector<CUtlVector<CUtlString>>, "StringArrayArray", m_StringArrayArray);
	static NODE_MODIFY(CMapDocTestStruct, "EmbeddedStruct", m_EmbeddedStruct);
	static NODE_MODIFY(CUtlVector<CMapDocTestStruct>, "StructArray", m_StructArray);
	using FixedEnums_t = MapTestNodeEnum_t[4];
	// The alias makes it possible to return a reference to the whole array, whose length of 4 is
	// part of the type.
	static NodeModify_t<FixedEnums_t> s_m_FixedArrayEnums(
		"FixedArrayEnums", [](CMapTestNode* n) -> const FixedEnums_t& { return n->m_FixedArrayEnums; },
		[](CMapTestNode* n) -> FixedEnums_t& { return n->m_FixedArrayEnums; });
	static const bool s_bSetUp = [] {
		Describe(s_TintColor, kOwner, "Color", nullptr).AppendMetadataValue("allow_linking", int32(1));
		Describe(s_m_Curve, kOwner, "Curve", nullptr).AppendMetadataValue("serialization_disabled", true);
		Describe(s_m_IntArray, kOwner, "Array of Int", "help text for Array of Int!");
		Describe(s_m_EnumArray, kOwner, "Array of Enum", "help text for Array of Enum!");
		Describe(s_m_IntChoiceArray, kOwner, "Int Choice Array", "help text for Int Choice Array!");
		// The callback is installed only while the editor kind is the default or already choices;
		// any other kind is kept.
		if (s_m_IntChoiceArray.m_nEditorKind == TOOLATTR_EDITOR_DEFAULT ||
			s_m_IntChoiceArray.m_nEditorKind == TOOLATTR_EDITOR_CHOICES)
		{
			s_m_IntChoiceArray.m_pfnGetChoices = &GetIntChoiceArrayChoices;
			s_m_IntChoiceArray.m_nEditorKind = TOOLATTR_EDITOR_CHOICES;
		}
		Describe(s_m_StringArrayArray, kOwner, "Array of Array of String", "help text for Array of Array of String!");
		Describe(s_m_EmbeddedStruct, kOwner, "Embedded Struct", "help text for EmbeddedStruct!").m_nAutoExpand = 1;
		Describe(s_m_StructArray, kOwner, "Struct Array", "help text for Struct Array!");
		Describe(s_m_FixedArrayEnums, kOwner, "Fixed Array Enums", nullptr);
		return true;
	}();
	(void)s_bSetUp;
	IBaseToolAttr* all[] = {&s_TintColor, &s_m_Curve, &s_m_IntArray, &s_m_EnumArray, &s_m_IntChoiceArray,
		&s_m_StringArrayArray, &s_m_EmbeddedStruct, &s_m_StructArray, &s_m_FixedArrayEnums};
	for (IBaseToolAttr* attribute : all)
		out->AddToTail(attribute);
}

void CMapTestNode::CopyFrom(CMapNode* other, int32 flags)
{
	// The base copy runs first and for any source. A null source or one of another class then
	// stops before the members of this class.
	CMapNode::CopyFrom(other, flags);
	if (!other || !other->IsKindOfMapClass("CMapTestNode"))
		return;
	// The class check above is what makes this unchecked cast valid.
	const CMapTestNode* from = static_cast<const CMapTestNode*>(other);
	m_TintColor = from->m_TintColor;
	m_IntArray = from->m_IntArray;
	m_StringArrayArray = from->m_StringArrayArray;
	m_EnumArray = from->m_EnumArray;
	m_IntChoiceArray = from->m_IntChoiceArray;
	m_EmbeddedStruct = from->m_EmbeddedStruct;
	m_StructArray = from->m_StructArray;
}
