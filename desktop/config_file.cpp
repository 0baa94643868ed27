// "config.json": reading, writing and the defaults.
