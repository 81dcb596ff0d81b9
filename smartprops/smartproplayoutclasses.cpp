// The layout elements' entry in the unit's class lists.
#include "smartpropclasslists.h"

#include <smartprops/smartpropfitonline.h>
#include <smartprops/smartproplinefitting.h>

void RegisterSmartPropLayoutClasses()
{
	CSmartPropElement_FitOnLine::Schema_StaticBinding();
	CSmartPropSelectionCriteria_EndCap::Schema_StaticBinding();
	CSmartPropSelectionCriteria_LinearLength::Schema_StaticBinding();
}
