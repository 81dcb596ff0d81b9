// The layout elements' entry in the unit's class lists.
#include "smartpropclasslists.h"

void RegisterSmartPropLayoutClasses()
{
}
