// The table view's arithmetic, free of any toolkit (owned by the window's developer).
#pragma once
