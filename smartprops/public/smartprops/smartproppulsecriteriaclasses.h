// The schema classes of the smart-prop requirement cells' criteria records ("<cell>::Criteria_t").
#pragma once

// Declares the four classes with their fields (idempotent); links the cells' bindings first.
void LinkSmartPropCriteriaClasses();
