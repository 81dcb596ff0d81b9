// The detail-prop manager: props placed from geometry, density and seed; moved with the transform; removed when
// none result; collected per instance.
#include <toolutils2/detailpropmanager.h>

#include <gtest/gtest.h>

namespace
{
DetailPropGeometry_t Square(float size, int32 type)
{
	DetailPropGeometry_t geometry;
	DetailPropSurfaceTriangle_t a{{Vector(0, 0, 0), Vector(size, 0, 0), Vector(size, size, 0)}, type};
	DetailPropSurfaceTriangle_t b{{Vector(0, 0, 0), Vector(size, size, 0), Vector(0, size, 0)}, type};
	geometry.m_Triangles.AddToTail(a);
	geometry.m_Triangles.AddToTail(b);
	return geometry;
}

matrix3x4_t Translation(float x)
{
	matrix3x4_t m;
	SetIdentityMatrix3x4(m);
	m[0][3] = x;
	return m;
}

class CReloadCounter : public IDetailPropReloadListener
{
public:
	void OnDetailPropsReloaded() override { ++m_nReloads; }
	int m_nReloads = 0;
};

class CCollector : public IDetailPropCollector
{
public:
	void AddDetailProps(const int32* /*idPath*/, int32 idCount, const CUtlVector<DetailPropPlacement_t>& props) override
	{
		m_nInstances += 1;
		m_nIds += idCount;
		m_nProps += props.Count();
	}
	int m_nInstances = 0, m_nIds = 0, m_nProps = 0;
};
} // namespace

TEST(DetailPropManager, PropsAreScatteredByDensityOnTheSurfaceAndRepeatForTheSameSeed)
{
	CDetailPropManager manager(nullptr, nullptr);
	manager.SetPropTypeDensity(1, 0.01f);
	const int32 path[2] = {4, 9};
	manager.UpdateInstance(path, 2, 7, Translation(0.0f), Square(100.0f, 1));
	const CUtlVector<DetailPropPlacement_t>* props = manager.FindInstanceProps(path, 2);
	ASSERT_NE(props, nullptr);
	EXPECT_NEAR(props->Count(), 100, 2);
	for (const DetailPropPlacement_t& prop : *props)
	{
		EXPECT_GE(prop.m_vPosition.x, 0.0f);
		EXPECT_LE(prop.m_vPosition.x, 100.0f);
		EXPECT_EQ(prop.m_vPosition.z, 0.0f);
	}
	const Vector first = (*props)[0].m_vPosition;
	CDetailPropManager again(nullptr, nullptr);
	again.SetPropTypeDensity(1, 0.01f);
	again.UpdateInstance(path, 2, 7, Translation(0.0f), Square(100.0f, 1));
	EXPECT_EQ(again.FindInstanceProps(path, 2)->Count(), props->Count());
	EXPECT_EQ((*again.FindInstanceProps(path, 2))[0].m_vPosition.y, first.y);
}

TEST(DetailPropManager, TransformsMovePropsAndEmptyGeometryRemovesTheInstance)
{
	CReloadCounter reloads;
	CDetailPropManager manager(nullptr, &reloads);
	manager.SetPropTypeDensity(0, 0.05f);
	const int32 path[1] = {3};
	manager.UpdateInstance(path, 1, 1, Translation(0.0f), Square(20.0f, 0));
	ASSERT_NE(manager.FindInstanceProps(path, 1), nullptr);
	const float x = (*manager.FindInstanceProps(path, 1))[0].m_vPosition.x;
	EXPECT_TRUE(manager.UpdateInstanceTransform(path, 1, Translation(1000.0f)));
	EXPECT_FLOAT_EQ((*manager.FindInstanceProps(path, 1))[0].m_vPosition.x, x + 1000.0f);
	EXPECT_EQ(manager.GetInstanceUpdateCount(path, 1), 1);

	CCollector collector;
	manager.CollectInstances(&collector);
	EXPECT_EQ(collector.m_nInstances, 1);
	EXPECT_EQ(collector.m_nIds, 1);

	// A type without density places nothing: the instance goes.
	manager.UpdateInstance(path, 1, 1, Translation(0.0f), Square(20.0f, 5));
	EXPECT_EQ(manager.FindInstanceProps(path, 1), nullptr);
	EXPECT_FALSE(manager.UpdateInstanceTransform(path, 1, Translation(0.0f)));
	EXPECT_FALSE(manager.RemoveInstance(path, 1));
	manager.ReloadPropTypes();
	EXPECT_EQ(reloads.m_nReloads, 1);
}
