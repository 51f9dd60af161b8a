"""Development and test stand-in for the services the client talks to: for now the backend's JSON API."""
