// The check that the map nodes a map file holds form trees through their "children" lists.
#pragma once

class CDmElement;

// True when, among the map nodes the root reaches, none lists itself or one of its ancestors as a child, none is
// listed twice and no tree nests deeper than the document's walks can go. Else logs an error naming the file (path)
// and the nodes, and returns false: such a file is refused whole, as the walks of its nodes would go round for ever or
// exhaust the stack. The check keeps its own stacks.
bool CheckLoadedNodeTrees(CDmElement* root, CDmElement* world, const char* path);
