// The operations' entry in the unit's class lists.
#include "smartpropclasslists.h"

void RegisterSmartPropOperationClasses()
{
}
