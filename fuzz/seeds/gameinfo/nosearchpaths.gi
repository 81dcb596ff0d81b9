GameInfo { title "none" NoDefaultModPath 1 }
