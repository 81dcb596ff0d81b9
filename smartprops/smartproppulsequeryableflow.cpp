// The queryable-flow cell base of the smart-prop graph domain.
#include <smartprops/smartproppulsequeryableflow.h>

#include "smartpropschema.h"

#include <schemasystem/schemaregistration.h>

SMARTPROP_BEGIN_CLASS(CSmartPropPulse_BaseQueryableFlow)
SCHEMA_BASE(CPulseCell_BaseFlow)
SCHEMA_END_CLASS()
