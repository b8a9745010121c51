// QLET, the interactive manager.
int main() { return 0; }
