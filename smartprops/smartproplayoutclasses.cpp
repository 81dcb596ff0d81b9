// The layout elements' entry in the unit's class lists.
#include "smartpropclasslists.h"

#include <smartprops/smartpropdeformers.h>
#include <smartprops/smartpropfitonline.h>
#include <smartprops/smartproplayoutgrid.h>
#include <smartprops/smartproplinefitting.h>
#include <smartprops/smartpropmodelentity.h>
#include <smartprops/smartproppickone.h>
#include <smartprops/smartpropplaceinsphere.h>
#include <smartprops/smartpropplaceonpath.h>

// Runs the static schema binding of the layout elements, the selection criteria and the deformers,
// one call per class in a fixed order. The function holds no condition and returns nothing, and it
// does not discover classes by itself: a class that is to be bound through this list needs its own
// call here and its header included above. Criteria are listed beside related elements, such as
// the end cap and linear length criteria after the fit-on-line element.
void RegisterSmartPropLayoutClasses()
{
	CSmartPropElement_ModelEntity::Schema_StaticBinding();
	CSmartPropElement_PropDynamic::Schema_StaticBinding();
	CSmartPropElement_PropPhysics::Schema_StaticBinding();
	CSmartPropElement_FitOnLine::Schema_StaticBinding();
	CSmartPropSelectionCriteria_EndCap::Schema_StaticBinding();
	CSmartPropSelectionCriteria_LinearLength::Schema_StaticBinding();
	CSmartPropElement_Layout2DGrid::Schema_StaticBinding();
	CSmartPropElement_PickOne::Schema_StaticBinding();
	CSmartPropSelectionCriteria_ChoiceWeight::Schema_StaticBinding();
	CSmartPropSelectionCriteria_IsValid::Schema_StaticBinding();
	CSmartPropElement_PlaceInSphere::Schema_StaticBinding();
	CSmartPropElement_PlaceMultiple::Schema_StaticBinding();
	CSmartPropElement_PlaceOnPath::Schema_StaticBinding();
	CSmartPropSelectionCriteria_PathPosition::Schema_StaticBinding();
	CSmartPropElement_Deformer::Schema_StaticBinding();
	CSmartPropElement_BendDeformer::Schema_StaticBinding();
	CSmartPropElement_MidpointDeformer::Schema_StaticBinding();
}
