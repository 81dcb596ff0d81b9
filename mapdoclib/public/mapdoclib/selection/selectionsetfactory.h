// The sets the document selection makes, one per mode: three object sets (element types 0, 1 and 2), then the
// vertex, edge, face, mixed (element type 6) and tile sets.
#pragma once

class CSelection;
class ISelectionSet;

ISelectionSet* CreateDocumentSelectionSet(int mode, CSelection* owner);
