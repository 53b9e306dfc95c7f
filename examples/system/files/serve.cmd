@echo off
rem Stands in for the product's server program, which the firewall lets through.
echo Example Tools server: listening on port 8080.
