// 1,000,000 text writes and reads through get/set attributes (int, float, vector) with their value-change scopes,
// beside the bare text parsers and formatters on a plain record (the floor; goal: within 4x). Then typed writes and
// default checks over many owners, as a load and a save make them, beside plain member stores and comparisons.
#include <toolattributes/concretetoolattrs.h>

#include <plinth0/strtools_parse.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// The loops take the kind from i % 3 and the text from i % 1000. As 3 and 1000 share no factor,
// 3000 operations in a row pair each kind with all 1000 texts; i = 1000, for one, is a float
// operation on text 0.
constexpr int kOperations = 1000000;

struct CBenchOwner
{
	static const char* ToolAttrTypeName() { return "CBenchOwner"; }
	int32 m_Int = 0;
	float32 m_Float = 0.0f;
	Vec3D<float> m_Vec;
};

// Both notices add to one counter, so a write that notifies once before and once after raises it
// by 2.
class CCountingRoot final : public IToolAttrNotifyRoot
{
public:
	void OnToolAttrValueChanging(const HToolAttrTableInstance&, IBaseToolAttr*) override { ++m_nChanges; }
	void OnToolAttrValueChanged(const HToolAttrTableInstance&, IBaseToolAttr*) override { ++m_nChanges; }
	int64 m_nChanges = 0;
};

// The arrays leave room for the widest texts: integers run from -300000 to 7611081, floats from
// -11.5 to 358.13, and the last vector is 499.5 -999 1248.75. Check the sizes again if the ranges
// grow, as snprintf cuts a text off at the end of its array.
struct BenchTexts_t
{
	char m_Int[1000][16];
	char m_Float[1000][32];
	char m_Vec[1000][64];
	BenchTexts_t()
	{
		for (int i = 0; i < 1000; ++i)
		{
			std::snprintf(m_Int[i], sizeof(m_Int[i]), "%d", i * 7919 - 300000);
			std::snprintf(m_Float[i], sizeof(m_Float[i]), "%g", double(i) * 0.37 - 11.5);
			std::snprintf(m_Vec[i], sizeof(m_Vec[i]), "%g %g %g", double(i) * 0.5, -double(i), double(i) * 1.25);
		}
	}
};

const BenchTexts_t& Texts()
{
	// Built on the first call, which both text benchmarks make before their timed loop, so this
	// formatting stays out of the figures.
	static const BenchTexts_t s_Texts;
	return s_Texts;
}

void BM_AttributeTextWriteRead(benchmark::State& state)
{
	// The attributes are static, so they are set up once however often the library calls this
	// function to settle its iteration count. The lambdas reach the value through the owner
	// pointer, so an attribute is not tied to one object.
	static CConcreteToolAttrGetSet<int32, CBenchOwner> s_Int("Int", [](CBenchOwner* o) { return o->m_Int; },
		[](CBenchOwner* o, int32 v) { o->m_Int = v; });
	static CConcreteToolAttrGetSet<float32, CBenchOwner> s_Float("Float", [](CBenchOwner* o) { return o->m_Float; },
		[](CBenchOwner* o, float32 v) { o->m_Float = v; });
	static CConcreteToolAttrGetSet<Vec3D<float>, CBenchOwner> s_Vec("Vec", [](CBenchOwner* o) { return o->m_Vec; },
		[](CBenchOwner* o, const Vec3D<float>& v) { o->m_Vec = v; });
	const BenchTexts_t& texts = Texts();
	CBenchOwner owner;
	CCountingRoot root;
	// The instance ties an attribute call to its target: the object to write, the type's name and
	// token, and the root to notify. It points to the locals owner and root, so both must outlive
	// the loop.
	HToolAttrTableInstance instance;
	instance.m_pNotifyRoot = &root;
	instance.m_pszTypeName = CBenchOwner::ToolAttrTypeName();
	instance.m_nTypeToken = ToolAttrTypeToken(CBenchOwner::ToolAttrTypeName());
	instance.m_pObject = &owner;
	CUtlString out;
	for (auto _ : state)
	{
		for (int i = 0; i < kOperations; ++i)
		{
			const int n = i % 1000;
			switch (i % 3)
			{
			case 0:
				s_Int.SetValueFromString(instance, texts.m_Int[n], 0);
				s_Int.GetValueAsString(instance, &out);
				break;
			case 1:
				s_Float.SetValueFromString(instance, texts.m_Float[n], 0);
				s_Float.GetValueAsString(instance, &out);
				break;
			default:
				s_Vec.SetValueFromString(instance, texts.m_Vec[n], 0);
				s_Vec.GetValueAsString(instance, &out);
				break;
			}
			benchmark::DoNotOptimize(out.Get());
		}
	}
	benchmark::DoNotOptimize(root.m_nChanges);
	state.SetItemsProcessed(state.iterations() * kOperations);
}
BENCHMARK(BM_AttributeTextWriteRead)->Unit(benchmark::kMillisecond);

// The floor: the same parsers (same flags) and formats straight into and out of a plain record.
void BM_PlainRecordTextWriteRead(benchmark::State& state)
{
	const BenchTexts_t& texts = Texts();
	CBenchOwner owner;
	CUtlString out;
	char buffer[128];
	for (auto _ : state)
	{
		for (int i = 0; i < kOperations; ++i)
		{
			const int n = i % 1000;
			switch (i % 3)
			{
			case 0:
				owner.m_Int = Z_StringToInt32(texts.m_Int[n], 0, nullptr, nullptr, 2);
				std::snprintf(buffer, sizeof(buffer), "%d", owner.m_Int);
				break;
			case 1:
				owner.m_Float = float32(Z_StringToFloat64(texts.m_Float[n], 0.0, nullptr, nullptr, 2));
				std::snprintf(buffer, sizeof(buffer), "%g", double(owner.m_Float));
				break;
			default:
				owner.m_Vec = Z_StringToVector(texts.m_Vec[n], Vec3D<float>{}, nullptr, nullptr, 2);
				std::snprintf(buffer, sizeof(buffer), "%g %g %g", double(owner.m_Vec.x), double(owner.m_Vec.y),
					double(owner.m_Vec.z));
				break;
			}
			// The formatted text also goes into a CUtlString, the type the attribute reads fill,
			// so the floor pays for that copy as well.
			out = buffer;
			benchmark::DoNotOptimize(out.Get());
		}
	}
	state.SetItemsProcessed(state.iterations() * kOperations);
}
BENCHMARK(BM_PlainRecordTextWriteRead)->Unit(benchmark::kMillisecond);

// Typed writes (int, float, vector, text) to each of count owners, each in its value-change scope with a listening
// root, then the default check of each attribute: what a load and a save ask of a node's attributes. The sizes show
// that a write's change bookkeeping does not grow with the number of owners.
struct CTypedOwner
{
	static const char* ToolAttrTypeName() { return "CBenchOwner"; }
	int32 m_Int = 0;
	float32 m_Float = 0.0f;
	Vec3D<float> m_Vec;
	CUtlString m_Text;
};

// The owners keep their values between iterations, so from the second one on the writes store what
// is already there. The notice count checked at the end therefore requires a write of an equal
// value to notify too; owner 0 gets the integer 0 over 0 even on the first pass.
void BM_TypedWriteAndDefaultCheck(benchmark::State& state)
{
	static CConcreteToolAttrGetSet<int32, CTypedOwner> s_Int("Int", [](CTypedOwner* o) { return o->m_Int; },
		[](CTypedOwner* o, int32 v) { o->m_Int = v; });
	static CConcreteToolAttrGetSet<float32, CTypedOwner> s_Float("Float", [](CTypedOwner* o) { return o->m_Float; },
		[](CTypedOwner* o, float32 v) { o->m_Float = v; });
	static CConcreteToolAttrGetSet<Vec3D<float>, CTypedOwner> s_Vec("Vec", [](CTypedOwner* o) { return o->m_Vec; },
		[](CTypedOwner* o, const Vec3D<float>& v) { o->m_Vec = v; });
	static CConcreteToolAttrGetSet<CUtlString, CTypedOwner> s_Text("Text",
		[](CTypedOwner* o) { return o->m_Text.Get(); }, [](CTypedOwner* o, const char* v) { o->m_Text = v; });
	const int count = static_cast<int>(state.range(0));
	std::vector<CTypedOwner> owners(static_cast<size_t>(count));
	CCountingRoot root;
	HToolAttrTableInstance instance;
	instance.m_pNotifyRoot = &root;
	instance.m_pszTypeName = CTypedOwner::ToolAttrTypeName();
	instance.m_nTypeToken = ToolAttrTypeToken(CTypedOwner::ToolAttrTypeName());
	const CUtlString text("a stored text");
	int64 atDefault = 0;
	for (auto _ : state)
	{
		for (int i = 0; i < count; ++i)
		{
			instance.m_pObject = &owners[static_cast<size_t>(i)];
			s_Int.SetValue(instance, i & 3, 0);
			s_Float.SetValue(instance, float32(i & 1), 0);
			s_Vec.SetValue(instance, Vec3D<float>{float(i & 1), 0.0f, 1.0f}, 0);
			s_Text.SetValue(instance, text, 0);
		}
		for (int i = 0; i < count; ++i)
		{
			instance.m_pObject = &owners[static_cast<size_t>(i)];
			atDefault += s_Int.IsDefaultValue(instance, nullptr) + s_Float.IsDefaultValue(instance, nullptr) +
				s_Vec.IsDefaultValue(instance, nullptr) + s_Text.IsDefaultValue(instance, nullptr);
		}
	}
	// Four writes with two notices each make 8 per owner and iteration, so 1000 owners must give
	// 8000 each time. The default checks may not notify, or the total would be too high. The test
	// sits after the loop, outside the timing.
	if (root.m_nChanges != state.iterations() * int64(count) * 8)
		state.SkipWithError("a write did not notify its root once on each side");
	benchmark::DoNotOptimize(atDefault);
	state.SetItemsProcessed(state.iterations() * count * 4);
}
BENCHMARK(BM_TypedWriteAndDefaultCheck)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The floor: the same stores and exact comparisons on plain records.
void BM_PlainRecordStoreAndCompare(benchmark::State& state)
{
	const int count = static_cast<int>(state.range(0));
	std::vector<CTypedOwner> owners(static_cast<size_t>(count));
	const CUtlString text("a stored text");
	const CUtlString emptyText;
	int64 atDefault = 0;
	for (auto _ : state)
	{
		for (int i = 0; i < count; ++i)
		{
			CTypedOwner& o = owners[static_cast<size_t>(i)];
			// Handing out the address makes the compiler assume the record may be read or changed
			// elsewhere. Without that it could drop stores, or work out the comparisons below from
			// the values it has just written.
			benchmark::DoNotOptimize(&o);
			o.m_Int = i & 3;
			o.m_Float = float32(i & 1);
			o.m_Vec = Vec3D<float>{float(i & 1), 0.0f, 1.0f};
			o.m_Text = text;
		}
		for (int i = 0; i < count; ++i)
		{
			CTypedOwner& o = owners[static_cast<size_t>(i)];
			benchmark::DoNotOptimize(&o);
			// With the values written above, the integer is 0 for one owner in four and the float
			// for one in two, while z = 1 and the stored text rule out the other two. For 1000
			// owners a pass adds 250 + 500 = 750.
			atDefault += (o.m_Int == 0) + (o.m_Float == 0.0f) +
				(o.m_Vec.x == 0.0f && o.m_Vec.y == 0.0f && o.m_Vec.z == 0.0f) +
				(std::strcmp(o.m_Text.Get(), emptyText.Get()) == 0);
		}
	}
	benchmark::DoNotOptimize(atDefault);
	state.SetItemsProcessed(state.iterations() * count * 4);
}
BENCHMARK(BM_PlainRecordStoreAndCompare)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
} // namespace
