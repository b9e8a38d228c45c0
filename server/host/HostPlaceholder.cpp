namespace vorlin {}
