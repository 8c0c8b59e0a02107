function format = figure_format(file, who, what)
% The format of the figure file FILE from its extension: 'png', 'pdf' or
% 'svg'. An empty name or any other extension is an error of WHO, the
% argument named WHAT in the message.
if ~ischar(file) || isempty(file)
    error('%s: %s must name a .png, .pdf or .svg file; it is empty.', who, what);
end
[~, ~, extension] = fileparts(file);
format = lower(extension(2:end));
if ~any(strcmp(format, {'png', 'pdf', 'svg'}))
    error('%s: %s must end in .png, .pdf or .svg, not "%s".', who, what, file);
end
end
