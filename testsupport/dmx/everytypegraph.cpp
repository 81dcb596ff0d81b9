/*
 * Builds a root element with scalar attributes first, then arrays, then the links to other
 * elements, using values that a careless writer or reader would spoil. The elements are created in
 * the global data model, so one must be installed before the call. The values block, time, q and m
 * are set once as scalars and used again in the arrays.
 */
#include <dmxtestsupport/everytypegraph.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelement.h>
#include <plinth0/utlbinaryblock.h>

#include <initializer_list>

namespace
{
// CreateElement gives a handle, which is resolved here to the pointer the setters need.
CDmElement* NewElement(const char* type, const char* name)
{
	return g_pDataModel->GetElement(g_pDataModel->CreateElement(type, name));
}

// The third argument, true, lets the array reference add the attribute when the element lacks it;
// the values are then appended in list order.
template <typename T>
void FillArray(CDmElement* pElement, const char* name, std::initializer_list<T> values)
{
	CDmArrayRef<T> array(pElement, name, true);
	for (const T& value : values)
		array.AddToTail(value);
}
} // namespace

CDmElement* BuildEveryValueTypeGraph()
{
	CDmElement* pRoot = NewElement("DmElement", "root");
	CDmElement* pKid = NewElement("DmeKid", "kid");
	// The lowest int, written as a subtraction because the literal 2147483648 does not fit an int.
	pRoot->SetValue<int>("int", -2147483647 - 1);
	// 0.1 has no exact binary form, so a text writer must print enough digits to get the same
	// float back.
	pRoot->SetValue<float>("float", 0.1f);
	pRoot->SetValue<bool>("bool", true);
	pRoot->SetValue("string", "tab\there \"quoted\" back\\slash\nnew line");
	CUtlBinaryBlock block;
	// The zero byte in front shows up code that treats the block as a C string, and bytes from
	// 0x80 up show up sign extension.
	const unsigned char bytes[] = {0x00, 0xff, 0x10, 0x7f, 0x80};
	block.Set(bytes, sizeof(bytes));
	pRoot->SetValue<CUtlBinaryBlock>("binary", block);
	DmeTime_t time = DmeTime_t::InvalidTime();
	// In tenths of a millisecond, so -12.3457 seconds: a negative time that is no whole number of
	// milliseconds.
	time.SetTenthsOfMS(-123457);
	pRoot->SetValue<DmeTime_t>("time", time);
	pRoot->SetValue<Color>("color", Color(0, 128, 255, 7));
	pRoot->SetValue<Vec2D<float>>("vector2", Vec2D<float>(-1.5f, 3.0e-5f));
	// Negative zero equals zero under ==, so a lost sign shows only in the bits or the printed
	// text.
	pRoot->SetValue<Vec3D<float>>("vector3", Vec3D<float>(1.0f / 3.0f, -0.0f, 123456.789f));
	pRoot->SetValue<Vec4D<float>>("vector4", Vec4D<float>(1, 2, 3, 4.5f));
	pRoot->SetValue<QAngle>("qangle", QAngle(90.0f, -45.5f, 0.125f));
	QuaternionStorage q;
	q.x = 0.5f;
	q.y = -0.5f;
	q.z = 0.5f;
	q.w = 0.5f; // of length 1, which a read keeps as it is
	pRoot->SetValue<QuaternionStorage>("quaternion", q);
	VMatrix m;
	// Sixteen different values, from -7.75 to 7.25, so that swapped rows and columns show.
	for (int i = 0; i < 16; ++i)
		m.Base()[i] = static_cast<float>(i) - 7.75f;
	pRoot->SetValue<VMatrix>("matrix", m);
	// The top bit is set, so a trip through a signed 64-bit number would turn it negative.
	pRoot->SetValue<uint64>("uint64", 0xFEDCBA9876543210ull);
	pRoot->SetValue<uint8>("uint8", 200);
	pRoot->SetValue<DmElementHandle_t>("kid", pKid->GetHandle());

	FillArray<int>(pRoot, "int_array", {7, -2147483647 - 1});
	FillArray<float>(pRoot, "float_array", {0.2f, -1.0e10f});
	FillArray<bool>(pRoot, "bool_array", {false, true});
	FillArray<CUtlSymbolLarge>(
		pRoot, "string_array", {g_pDataModel->GetSymbol("one, \"two\""), g_pDataModel->GetSymbol("back\\slash")});
	CUtlBinaryBlock other;
	// Takes the bytes ff 10, giving the array two blocks of different lengths.
	other.Set(bytes + 1, 2);
	FillArray<CUtlBinaryBlock>(pRoot, "binary_array", {block, other});
	FillArray<DmeTime_t>(pRoot, "time_array", {time, DmeTime_t::InvalidTime()});
	FillArray<Color>(pRoot, "color_array", {Color(1, 2, 3, 4), Color(255, 255, 255, 255)});
	FillArray<Vec2D<float>>(pRoot, "vector2_array", {Vec2D<float>(1, 2), Vec2D<float>(-3, 0.5f)});
	FillArray<Vec3D<float>>(pRoot, "vector3_array", {Vec3D<float>(1, 2, 3), Vec3D<float>(0.3f, 0.6f, 0.9f)});
	FillArray<Vec4D<float>>(pRoot, "vector4_array", {Vec4D<float>(1, 2, 3, 4), Vec4D<float>(-1, -2, -3, -4)});
	FillArray<QAngle>(pRoot, "qangle_array", {QAngle(1, 2, 3), QAngle(-10, 20.5f, 30)});
	FillArray<QuaternionStorage>(pRoot, "quaternion_array", {q, q});
	FillArray<VMatrix>(pRoot, "matrix_array", {m, m});
	FillArray<uint64>(pRoot, "uint64_array", {0ull, ~0ull});
	FillArray<uint8>(pRoot, "uint8_array", {0, 255});

	CDmElementArrayRef kids(pRoot, "kids", true);
	kids.AddToTail(pKid->GetHandle());
	kids.AddToTail(DMELEMENT_HANDLE_INVALID);
	// The root inside its own array makes a cycle, so a walk over the graph must remember the
	// elements it has visited.
	kids.AddToTail(pRoot->GetHandle());
	pKid->SetValue<int>("depth", 1);

	// The prefix element goes with its names and texts in place, not through the string table.
	CDmElement* pPrefix = NewElement("DmElement", "");
	pPrefix->SetValue("note", "a \"quoted\" back\\slash\ttab");
	pPrefix->SetValue<float>("rate", 23.976f);
	pPrefix->SetValue<Vec3D<float>>("where", Vec3D<float>(-1, 0.5f, 2));
	FillArray<CUtlSymbolLarge>(pPrefix, "tags", {g_pDataModel->GetSymbol("x\\y"), g_pDataModel->GetSymbol("")});
	FillArray<int>(pPrefix, "ids", {3, 1, 2});
	pRoot->SetValue<DmElementHandle_t>("$prefix_attribute$", pPrefix->GetHandle());
	return pRoot;
}
