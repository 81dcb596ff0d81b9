// The class-remembered cast answers what dynamic_cast answers, for classes whose target sits at an offset, classes
// without the target, and more classes than it remembers at once.
#include "../nodes/typecacheddowncast.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace
{
struct Base_t
{
	virtual ~Base_t() = default;
	int m_nBase = 0;
};
struct Padding_t
{
	virtual ~Padding_t() = default;
	double m_Pad[3] = {};
};
// The target comes second among the bases, so it lies at an offset inside the object.
struct Target_t
{
	virtual ~Target_t() = default;
	int m_nTarget = 7;
};
template <int N>
struct WithTarget_t : Base_t, Padding_t, Target_t
{
	char m_Extra[N + 1] = {};
};
template <int N>
struct WithoutTarget_t : Base_t, Padding_t
{
	char m_Extra[N + 1] = {};
};
struct Root_t
{
	virtual ~Root_t() = default;
};
// Target_t twice: dynamic_cast finds no single target and says so.
struct TargetTwice_t : Root_t, WithTarget_t<0>, WithTarget_t<1>
{
};

template <int... Ns>
void AddObjects(std::vector<std::unique_ptr<Base_t>>& out, std::integer_sequence<int, Ns...>)
{
	(out.push_back(std::make_unique<WithTarget_t<Ns>>()), ...);
	(out.push_back(std::make_unique<WithoutTarget_t<Ns>>()), ...);
}
} // namespace

TEST(CachedDowncast, AgreesWithDynamicCastAcrossMoreClassesThanItRemembers)
{
	std::vector<std::unique_ptr<Base_t>> objects;
	AddObjects(objects, std::make_integer_sequence<int, 12>());
	// Twenty-four classes, visited in rounds and in an order that revisits each while others have taken its place.
	for (int round = 0; round < 3; ++round)
	{
		for (size_t k = 0; k < objects.size(); ++k)
		{
			Base_t* object = objects[(k * 7 + size_t(round)) % objects.size()].get();
			Target_t* expected = dynamic_cast<Target_t*>(object);
			Target_t* cast = CachedDowncast<Target_t>(object);
			ASSERT_EQ(cast, expected) << "object " << k << " round " << round;
			if (cast)
			{
				EXPECT_EQ(cast->m_nTarget, 7);
			}
			// Asked twice in a row, the second answer comes from what the first remembered.
			ASSERT_EQ(CachedDowncast<Target_t>(object), expected);
		}
	}
}

TEST(CachedDowncast, TwoObjectsOfOneClassEachGetTheirOwnTarget)
{
	WithTarget_t<3> first, second;
	Target_t* a = CachedDowncast<Target_t>(static_cast<Base_t*>(&first));
	Target_t* b = CachedDowncast<Target_t>(static_cast<Base_t*>(&second));
	EXPECT_EQ(a, static_cast<Target_t*>(&first));
	EXPECT_EQ(b, static_cast<Target_t*>(&second));
	EXPECT_NE(static_cast<void*>(a), static_cast<void*>(&first)) << "the fixture should put the target at an offset";
}

TEST(CachedDowncast, NullAndAmbiguousTargetsGiveNull)
{
	EXPECT_EQ(CachedDowncast<Target_t>(static_cast<Base_t*>(nullptr)), nullptr);
	TargetTwice_t twice;
	Root_t* root = &twice;
	ASSERT_EQ(dynamic_cast<Target_t*>(root), nullptr);
	EXPECT_EQ(CachedDowncast<Target_t>(root), nullptr);
	EXPECT_EQ(CachedDowncast<Target_t>(root), nullptr);
}
