// Weak stand-ins for the instance operations of the drawing layer of smart props (drawing, hit tests, geometry and
// the ray-trace environment), so that the instance links before that layer joins it. Each answers "nothing"; the
// strong definitions of the drawing files replace them at link time.
#include <mapdoclib/smartprop/mapsmartpropinstance.h>

#define MAPSMARTPROP_INSTANCE_STANDIN __attribute__((weak))

MAPSMARTPROP_INSTANCE_STANDIN void CMapSmartPropInstance::Draw(CToolRenderContext* /*context*/) {}
MAPSMARTPROP_INSTANCE_STANDIN void CMapSmartPropInstance::HitTest(CHitTestContext* /*results*/, CMapSmartProp* /*node*/) {}
MAPSMARTPROP_INSTANCE_STANDIN void CMapSmartPropInstance::GatherGeometry(MapGeometryQuery_t* /*query*/, int32 /*flags*/,
	void* /*a*/, void* /*b*/, void* /*c*/, void* /*d*/)
{
}
MAPSMARTPROP_INSTANCE_STANDIN void CMapSmartPropInstance::RebuildRaytraceEnvironment() {}
