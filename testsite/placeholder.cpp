// placeholder until the site exists
