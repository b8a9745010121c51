// qlsample: writes a sample BBS.
int main() { return 0; }
