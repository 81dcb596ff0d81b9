// The class lists of the smart-prop unit beyond its definition model: each kind of object keeps its own list, and the
// unit's schema registration calls them all.
#pragma once

// Layout elements and the selection criteria they read.
void RegisterSmartPropLayoutClasses();
// Operations (modifiers that change the evaluation state).
void RegisterSmartPropOperationClasses();
// Filters (modifiers that drop their element).
void RegisterSmartPropFilterClasses();
