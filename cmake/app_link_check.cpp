// Never run: built so that the link of a layer without the layers above it
// (app/ without tools/, device/ with platform/ alone) is checked.
int main() { return 0; }
